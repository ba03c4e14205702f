// The WASAPI device layer under Wine, whose audio driver talks to the private
// PulseAudio daemon of tests/windows/with_pulse.sh: one null sink, whose
// monitor Wine offers as the default capture endpoint. A tone played on the
// default output through WASAPI thus comes back as the microphone.
#include "audio_capture/error.h"
#include "backend.h"
#include "channel.h"
#include "log_capture.h"
#include "platform/platform.h"
#include "wasapi_tone.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace audio_capture {
namespace {

using namespace std::chrono_literals;
using device::Direction;
using device::SampleFormat;

constexpr double kFrequency = 440.0;
constexpr double kAmplitude = 0.5;
const double kExpectedRms = kAmplitude / std::sqrt(2.0);

// Wine's mix format on a PulseAudio device, as it reports it.
constexpr device::StreamConfig kWineMix{48000, 2, SampleFormat::F32};

double rms(const std::vector<float>& samples, std::size_t from, std::size_t count) {
  double sum = 0;
  for (std::size_t i = from; i < from + count; ++i) sum += static_cast<double>(samples[i]) * samples[i];
  return std::sqrt(sum / static_cast<double>(count));
}

TEST(WasapiLayer, OffersTheDefaultEndpointsWithTheirNamesAndMixFormat) {
  const auto layer = platform::default_device_layer();
  const auto microphone = layer->default_input_device();
  ASSERT_TRUE(microphone);
  EXPECT_EQ(microphone->direction(), Direction::capture);
  ASSERT_TRUE(microphone->name());
  const auto mic_config = microphone->default_config();
  EXPECT_EQ(mic_config.sample_rate, kWineMix.sample_rate);
  EXPECT_EQ(mic_config.channels, kWineMix.channels);
  EXPECT_EQ(mic_config.format, kWineMix.format);

  const auto output = layer->default_output_device();
  ASSERT_TRUE(output);
  EXPECT_EQ(output->direction(), Direction::render);
  ASSERT_TRUE(output->name());

  // The listed endpoints carry the same friendly names, so a name given in
  // the settings finds the device.
  std::vector<std::string> inputs;
  for (const auto& device : layer->input_devices()) {
    EXPECT_EQ(device->direction(), Direction::capture);
    inputs.push_back(device->name().value_or(""));
  }
  EXPECT_THAT(inputs, ::testing::Contains(*microphone->name()));
  std::vector<std::string> outputs;
  for (const auto& device : layer->output_devices()) outputs.push_back(device->name().value_or(""));
  EXPECT_THAT(outputs, ::testing::Contains(*output->name()));
}

// Wine cannot capture a render endpoint: Initialize with
// AUDCLNT_STREAMFLAGS_LOOPBACK succeeds, then GetService(IAudioCaptureClient)
// answers AUDCLNT_E_WRONG_ENDPOINT_TYPE. So the start fails on the system
// audio as the backend says it must, with the layer's text, after the
// microphone was opened; the microphone goes on delivering the tone.
TEST(WasapiLayer, TheMicrophoneCapturesThePlayedToneWhileWineRefusesLoopback) {
  const auto layer = platform::default_device_layer();
  const testing::TonePlayer tone(kFrequency, kAmplitude);
  testing::LogCapture backend_log{platform::backend_log_target};
  auto [sender, receiver] = make_channel<AudioFrame>();
  StreamSlots slots;
  std::vector<std::string> events;
  const auto start_instant = std::chrono::steady_clock::now();

  try {
    backend_start(*layer, slots, start_instant, {}, sender,
                  [&](const CaptureEvent& e) { events.push_back(to_string(e)); });
    ADD_FAILURE() << "Wine captured a render endpoint: the loopback case is now testable here";
  } catch (const CaptureError& e) {
    EXPECT_EQ(e.message(),
              "falha ao construir o stream de System: falha ao obter o servico de captura: "
              "AUDCLNT_E_WRONG_ENDPOINT_TYPE (0x88890003)");
  }
  ASSERT_TRUE(slots.microphone);
  EXPECT_FALSE(slots.system);
  EXPECT_TRUE(events.empty());  // the microphone did not degrade; no system mode was reached
  EXPECT_TRUE(backend_log.records().empty());

  // Two seconds of sound, each frame as the backend made it.
  std::vector<float> samples;
  std::vector<AudioFrame> frames;
  const std::size_t wanted = 2 * kWineMix.sample_rate * kWineMix.channels;
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  while (samples.size() < wanted) {
    auto received = receiver.recv_until(deadline);
    ASSERT_EQ(received.status, RecvStatus::item) << "only " << samples.size() << " samples arrived";
    const auto since_start = std::chrono::steady_clock::now() - start_instant;
    auto& frame = *received.item;
    EXPECT_LE(frame.timestamp_ms,
              static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since_start).count()));
    samples.insert(samples.end(), frame.samples.begin(), frame.samples.end());
    frames.push_back(std::move(frame));
  }
  backend_stop(slots);

  for (std::size_t i = 0; i < frames.size(); ++i) {
    EXPECT_EQ(frames[i].source, AudioSource::Microphone);
    EXPECT_EQ(frames[i].sample_rate, kWineMix.sample_rate);
    EXPECT_EQ(frames[i].channels, kWineMix.channels);
    EXPECT_EQ(frames[i].samples.size() % kWineMix.channels, 0u);
    if (i > 0) {
      EXPECT_GE(frames[i].timestamp_ms, frames[i - 1].timestamp_ms);
    }
  }
  // The stamps follow the sound: between the first and last frame the clock
  // moved on by about the sound's length in between.
  std::size_t between = 0;
  for (std::size_t i = 1; i < frames.size(); ++i) between += frames[i].samples.size();
  const double sound_ms = 1000.0 * static_cast<double>(between) / (kWineMix.sample_rate * kWineMix.channels);
  const double stamped_ms = static_cast<double>(frames.back().timestamp_ms - frames.front().timestamp_ms);
  EXPECT_NEAR(stamped_ms, sound_ms, 400.0);

  // The last second, in tenths: the tone at its RMS in (nearly) all of them.
  // A render thread that missed its period under load leaves one short.
  const std::size_t tenth = kWineMix.sample_rate * kWineMix.channels / 10;
  std::vector<double> levels;
  for (std::size_t from = samples.size() - 10 * tenth; from + tenth <= samples.size(); from += tenth) {
    levels.push_back(rms(samples, from, tenth));
  }
  std::sort(levels.begin(), levels.end());
  EXPECT_NEAR(levels[levels.size() / 2], kExpectedRms, kExpectedRms * 0.01);
  EXPECT_NEAR(levels.back(), kExpectedRms, kExpectedRms * 0.01);
}

}  // namespace
}  // namespace audio_capture
