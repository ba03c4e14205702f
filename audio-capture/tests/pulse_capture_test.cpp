// The whole library against a real PulseAudio daemon with null devices:
// a tone played into the speakers must come back as System frames.
#include "pulse_fixture.h"

#include "platform/platform.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <thread>

namespace audio_capture::testing {
namespace {

using ::testing::ElementsAre;

TEST_F(PulseCaptureTest, SystemFramesCarryWhatIsPlayed) {
  auto& server = serve({kSpeakers, kMicrophone});
  make_capture().start({}, collector.consumer());
  EXPECT_THAT(events, ElementsAre(kSystemMode));

  auto player = play_tone(server, "speakers");
  ASSERT_TRUE(collector.wait_until([](const auto& f) { return loud_seconds(f) >= 1.0; }, kWait));
  capture->stop();

  const auto system = collector.frames_of(AudioSource::System);
  const auto mic = collector.frames_of(AudioSource::Microphone);
  for (const auto& f : system) {
    ASSERT_EQ(f.channels, 2u);
    ASSERT_EQ(f.sample_rate, 48000u);
    ASSERT_EQ(f.samples.size() % 2, 0u);
  }
  ASSERT_FALSE(mic.empty());
  for (const auto& f : mic) {
    ASSERT_EQ(f.channels, 1u);
    ASSERT_EQ(f.sample_rate, 16000u);
  }
  // The server's stray pieces of a few samples ride with the next period
  // instead of costing a frame each.
  for (const auto* frames : {&system, &mic}) {
    for (const auto& f : *frames) {
      ASSERT_GE(f.samples.size() / f.channels, f.sample_rate / 200) << to_string(f.source);
    }
  }
  expect_non_decreasing_timestamps(system);
  expect_non_decreasing_timestamps(mic);

  EXPECT_NEAR(frequency(system), 1000.0, 20.0);
  EXPECT_NEAR(tone_rms(system, 1000.0), 0.5 / std::sqrt(2.0), 0.03);
  EXPECT_THAT(backend_log.records(), ::testing::IsEmpty());
  EXPECT_THAT(stream_log.records(), ::testing::IsEmpty());
}

TEST_F(PulseCaptureTest, DevicesAreListedByDescriptionWithoutMonitors) {
  serve({kSpeakers, kSurround, kMicrophone});
  auto layer = platform::default_device_layer();

  std::vector<std::string> inputs;
  for (const auto& d : layer->input_devices()) inputs.push_back(d->name().value_or("?"));
  EXPECT_THAT(inputs, ElementsAre("Microfone"));
  std::vector<std::string> outputs;
  for (const auto& d : layer->output_devices()) outputs.push_back(d->name().value_or("?"));
  EXPECT_THAT(outputs, ElementsAre("Alto-falantes", "Home-theater"));

  const auto mic = layer->default_input_device();
  ASSERT_TRUE(mic);
  EXPECT_EQ(mic->direction(), device::Direction::capture);
  const auto config = mic->default_config();
  EXPECT_EQ(config.format, device::SampleFormat::I16);
  EXPECT_EQ(config.sample_rate, 16000u);
  EXPECT_EQ(config.channels, 1u);
}

TEST_F(PulseCaptureTest, NamedOutputIsCapturedInItsOwnFormat) {
  auto& server = serve({kSpeakers, kSurround, kMicrophone});
  CaptureConfig config;
  config.system_device = "Home-theater";
  make_capture().start(config, collector.consumer());

  auto player = play_tone(server, "surround");
  ASSERT_TRUE(collector.wait_until([](const auto& f) { return loud_seconds(f) >= 0.5; }, kWait));
  capture->stop();

  for (const auto& f : collector.frames_of(AudioSource::System)) {
    ASSERT_EQ(f.channels, 6u);
    ASSERT_EQ(f.sample_rate, 44100u);
    ASSERT_EQ(f.samples.size() % 6, 0u);
  }
  EXPECT_NEAR(frequency(collector.frames_of(AudioSource::System)), 1000.0, 20.0);
}

// Devices in formats other than 16-bit and float are recorded as floats that
// the server converts to: the tone comes through at its pitch and level.
TEST_F(PulseCaptureTest, OutputsInOtherFormatsAreRecordedAsFloats) {
  for (const std::string format : {"u8", "s24le", "s32le", "s24-32le"}) {
    SCOPED_TRACE(format);
    auto& server = serve({"module-null-sink sink_name=out rate=48000 channels=2 format=" + format});
    FrameCollector frames;
    make_capture().start({}, frames.consumer());
    auto player = play_tone(server, "out");
    ASSERT_TRUE(frames.wait_until([](const auto& f) { return loud_seconds(f) >= 0.5; }, kWait));
    capture.reset();

    const auto system = frames.frames_of(AudioSource::System);
    ASSERT_FALSE(system.empty());
    EXPECT_EQ(system.front().channels, 2u);
    EXPECT_EQ(system.front().sample_rate, 48000u);
    EXPECT_NEAR(frequency(system), 1000.0, 20.0);
    EXPECT_NEAR(tone_rms(system, 1000.0), 0.5 / std::sqrt(2.0), 0.03);
  }
}

TEST_F(PulseCaptureTest, ConsumerStalledForASecondLosesNothing) {
  serve({kSpeakers, kMicrophone});
  bool stalled = false;
  make_capture().start({}, collector.consumer([&](const AudioFrame&) {
    if (!stalled) {
      stalled = true;
      std::this_thread::sleep_for(1s);  // the stall under test, not a wait for anything
    }
  }));
  // Until each source has delivered a second and a half past the stall.
  ASSERT_TRUE(collector.wait_until(
      [](const auto& frames) {
        std::optional<std::uint64_t> first[2], last[2];
        for (const auto& f : frames) {
          const auto s = static_cast<int>(f.source);
          if (!first[s]) first[s] = f.timestamp_ms;
          last[s] = f.timestamp_ms;
        }
        return first[0] && first[1] && *last[0] - *first[0] >= 1500 && *last[1] - *first[1] >= 1500;
      },
      kWait));
  capture->stop();

  for (auto source : {AudioSource::System, AudioSource::Microphone}) {
    auto frames = collector.frames_of(source);
    SCOPED_TRACE(std::string(to_string(source)));
    ASSERT_GT(frames.size(), 2u);
    expect_non_decreasing_timestamps(frames);
    // The audio after the first frame must cover the time it spans.
    const double span = static_cast<double>(frames.back().timestamp_ms - frames.front().timestamp_ms) / 1000;
    frames.erase(frames.begin());
    EXPECT_GE(seconds_of(frames), span - 0.1);
  }
}

}  // namespace
}  // namespace audio_capture::testing
