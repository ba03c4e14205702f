// The whole library against a real PulseAudio daemon with null devices:
// a tone played into the speakers must come back as System frames.
#include "audio_capture/capture.h"
#include "frame_collector.h"
#include "log_capture.h"
#include "platform/linux/pulse_query.h"
#include "platform/platform.h"
#include "pulse_server.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <thread>

namespace audio_capture::testing {
namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

constexpr auto kWait = 10s;

const std::string kSpeakers =
    "module-null-sink sink_name=speakers format=float32le rate=48000 channels=2 "
    "sink_properties=device.description=Alto-falantes";
const std::string kSurround =
    "module-null-sink sink_name=surround format=s16le rate=44100 channels=6 "
    "sink_properties=device.description=Home-theater";
const std::string kMicrophone =
    "module-null-source source_name=mic format=s16le rate=16000 channels=1 "
    "description=Microfone";

const std::string kSystemMode = "SystemModeChanged { mode: FullDeviceLoopback }";

double seconds_of(const std::vector<AudioFrame>& frames) {
  double seconds = 0;
  for (const auto& f : frames) {
    seconds += static_cast<double>(f.samples.size()) / f.channels / f.sample_rate;
  }
  return seconds;
}

double rms(const AudioFrame& frame) {
  double sum = 0;
  for (float s : frame.samples) sum += static_cast<double>(s) * s;
  return frame.samples.empty() ? 0 : std::sqrt(sum / static_cast<double>(frame.samples.size()));
}

bool loud(const AudioFrame& frame) { return rms(frame) > 0.1; }

// Seconds of loud System audio collected so far.
double loud_seconds(const std::vector<AudioFrame>& frames) {
  std::vector<AudioFrame> loud_frames;
  for (const auto& f : frames) {
    if (f.source == AudioSource::System && loud(f)) loud_frames.push_back(f);
  }
  return seconds_of(loud_frames);
}

// Channel 0 of `frames`, one after the other.
std::vector<float> channel0(const std::vector<AudioFrame>& frames) {
  std::vector<float> signal;
  for (const auto& f : frames) {
    for (std::size_t i = 0; i < f.samples.size(); i += f.channels) signal.push_back(f.samples[i]);
  }
  return signal;
}

// The loudness of a tone of `hz` in channel 0 of `frames`: the highest RMS
// over windows of exactly ten of its periods, which for a pure sine is its
// amplitude over sqrt(2) wherever the window falls. The frames themselves are
// no unit of measure: PulseAudio hands over fragments of any length (a few
// samples, under load), and one near a crest has an RMS up to the amplitude.
double tone_rms(const std::vector<AudioFrame>& frames, double hz) {
  const auto signal = channel0(frames);
  if (frames.empty()) return 0;
  const auto window = static_cast<std::size_t>(std::lround(10 * frames.front().sample_rate / hz));
  double sum = 0, peak = 0;
  for (std::size_t i = 0; i < signal.size(); ++i) {
    sum += static_cast<double>(signal[i]) * signal[i];
    if (i >= window) sum -= static_cast<double>(signal[i - window]) * signal[i - window];
    if (i + 1 >= window) peak = std::max(peak, sum / static_cast<double>(window));
  }
  return std::sqrt(peak);
}

// Frequency of channel 0 over consecutive loud frames, from rising zero crossings.
double frequency(const std::vector<AudioFrame>& frames) {
  std::vector<AudioFrame> loud_frames;
  std::uint32_t rate = 0;
  for (const auto& f : frames) {
    if (!loud(f)) continue;
    rate = f.sample_rate;
    loud_frames.push_back(f);
  }
  const auto signal = channel0(loud_frames);
  int rising = 0;
  for (std::size_t i = 1; i < signal.size(); ++i) rising += signal[i - 1] < 0 && signal[i] >= 0;
  return rising / (static_cast<double>(signal.size()) / rate);
}

void expect_non_decreasing_timestamps(const std::vector<AudioFrame>& frames) {
  for (std::size_t i = 1; i < frames.size(); ++i) {
    ASSERT_LE(frames[i - 1].timestamp_ms, frames[i].timestamp_ms) << "frame " << i;
  }
}

class PulseCaptureTest : public ::testing::Test {
 protected:
  AudioCapture& make_capture() {
    capture = std::make_unique<AudioCapture>();
    capture->set_state_callback([this](const CaptureEvent& e) { events.push_back(to_string(e)); });
    return *capture;
  }

  // Plays a 1 kHz tone at half scale into the named sink for a few seconds.
  Child play_tone(const PulseServer& server, const std::string& sink, int seconds = 6) {
    const auto tone = (server.dir() / "tone.wav").string();
    EXPECT_EQ(server.run({"sox", "-n", "-r", "48000", "-c", "2", "-b", "16", tone, "synth",
                          std::to_string(seconds), "sine", "1000", "vol", "0.5"}),
              0);
    return server.spawn({"paplay", "--device=" + sink, tone});
  }

  PulseServer& serve(std::vector<std::string> modules) {
    capture.reset();
    server.reset();
    return server.emplace(std::move(modules));
  }

  LogCapture backend_log{"audio_capture::platform::linux"};
  LogCapture stream_log{"audio_capture::platform::linux::pulse"};
  FrameCollector collector;
  std::vector<std::string> events;
  std::optional<PulseServer> server;
  std::unique_ptr<AudioCapture> capture;  // gone before the server it records from
};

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

TEST_F(PulseCaptureTest, WithoutMicrophoneOnlySystemFramesArrive) {
  serve({kSpeakers});
  make_capture().start({}, collector.consumer());

  EXPECT_THAT(events, ElementsAre("SourceHealthChanged { source: Microphone, health: Degraded }",
                                  kSystemMode));
  const auto records = backend_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].text,
            "audio-capture: microfone indisponivel, seguindo apenas com sistema: nenhum "
            "dispositivo de audio encontrado para Microphone (id solicitado: None)");
  ASSERT_TRUE(collector.wait_for_count(20, kWait));
  capture->stop();
  EXPECT_TRUE(collector.frames_of(AudioSource::Microphone).empty());
}

TEST_F(PulseCaptureTest, StartFailuresNameTheCause) {
  struct Case {
    std::vector<std::string> modules;
    CaptureConfig config;
    std::string error;
  };
  CaptureConfig lowercase;
  lowercase.system_device = "alto-falantes";
  const std::vector<Case> cases = {
      {{kMicrophone}, {}, "nenhum dispositivo de audio encontrado para System (id solicitado: None)"},
      {{kSpeakers}, lowercase,
       "nenhum dispositivo de audio encontrado para System (id solicitado: "
       "Some(\"alto-falantes\"))"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    serve(c.modules);
    try {
      make_capture().start(c.config, collector.consumer());
      ADD_FAILURE() << "start succeeded";
    } catch (const CaptureError& e) {
      EXPECT_EQ(e.message(), c.error);
    }
  }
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

// A hung sound server: libpulse gives up on each question after its own time
// limit and calls back with no answer, which is a failure to report, not
// something to read. The three questions wait out that limit side by side.
TEST_F(PulseCaptureTest, QuestionsToAHungServerFailOnceLibpulseGivesUp) {
  auto& server = serve({kSpeakers, kMicrophone});
  const std::vector<std::function<void(pulse::Query&)>> questions = {
      [](pulse::Query& q) { (void)q.defaults(); },
      [](pulse::Query& q) { (void)q.sinks(); },
      [](pulse::Query& q) { (void)q.sources(); },
  };
  std::vector<std::unique_ptr<pulse::Query>> queries;
  for (std::size_t i = 0; i < questions.size(); ++i) queries.push_back(std::make_unique<pulse::Query>());
  server.freeze();
  std::vector<std::future<std::string>> outcomes;
  for (std::size_t i = 0; i < questions.size(); ++i) {
    outcomes.push_back(std::async(std::launch::async, [&, i]() -> std::string {
      try {
        questions[i](*queries[i]);
        return "answered";
      } catch (const device::DeviceError& e) {
        return e.what();
      }
    }));
  }
  for (auto& outcome : outcomes) EXPECT_EQ(outcome.get(), "falha ao consultar o servidor de audio: Timeout");
}

TEST_F(PulseCaptureTest, WithoutAudioServerThereIsNoOutputDevice) {
  auto& server = serve({kSpeakers});
  server.kill();
  try {
    make_capture().start({}, collector.consumer());
    FAIL() << "start succeeded";
  } catch (const CaptureError& e) {
    EXPECT_EQ(e.message(), "nenhum dispositivo de audio encontrado para System (id solicitado: None)");
  }
  EXPECT_TRUE(backend_log.wait_for("falha ao conectar ao servidor de audio", 0ms));
}

TEST_F(PulseCaptureTest, ServerDeathWarnsAndANewStartWorksOnceItIsBack) {
  auto& server = serve({kSpeakers, kMicrophone});
  auto& c = make_capture();
  c.start({}, collector.consumer());
  ASSERT_TRUE(collector.wait_for_count(10, kWait));

  server.kill();
  EXPECT_TRUE(stream_log.wait_for("audio-capture: stream de System reportou erro: ", kWait));
  EXPECT_TRUE(stream_log.wait_for("audio-capture: stream de Microphone reportou erro: ", kWait));
  EXPECT_THAT(events, ElementsAre(kSystemMode));

  server.start();
  c.stop();
  const std::size_t before = collector.frames().size();
  c.start({}, collector.consumer());
  ASSERT_TRUE(collector.wait_until(
      [before](const auto& frames) {
        bool mic = false, system = false;
        for (std::size_t i = before; i < frames.size(); ++i) {
          (frames[i].source == AudioSource::System ? system : mic) = true;
        }
        return mic && system;
      },
      kWait));
}

TEST_F(PulseCaptureTest, UnpluggedOutputWarnsAndTheMicrophoneGoesOn) {
  auto& server = serve({kSpeakers, kMicrophone});
  make_capture().start({}, collector.consumer());
  ASSERT_TRUE(collector.wait_for_count(10, kWait));

  ASSERT_EQ(server.run({"pactl", "unload-module", "module-null-sink"}), 0);
  ASSERT_TRUE(stream_log.wait_for("audio-capture: stream de System reportou erro: ", kWait));
  const auto mic_frames_then = collector.frames_of(AudioSource::Microphone).size();
  ASSERT_TRUE(collector.wait_until(
      [&](const auto& frames) {
        const auto mic_frames = std::count_if(frames.begin(), frames.end(), [](const auto& f) {
          return f.source == AudioSource::Microphone;
        });
        return static_cast<std::size_t>(mic_frames) >= mic_frames_then + 10;
      },
      kWait));
  capture->stop();

  const auto records = stream_log.records();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_THAT(records[0].text, HasSubstr("System"));
  EXPECT_THAT(events, ElementsAre(kSystemMode));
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
