// What the tests of the library against a real PulseAudio daemon share: the
// null devices they serve, measures of the signal that came back, and a
// fixture that starts a daemon of the test's own.
#pragma once

#include "audio_capture/capture.h"
#include "frame_collector.h"
#include "log_capture.h"
#include "pulse_server.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace audio_capture::testing {

using namespace std::chrono_literals;

inline constexpr auto kWait = 10s;

inline const std::string kSpeakers =
    "module-null-sink sink_name=speakers format=float32le rate=48000 channels=2 "
    "sink_properties=device.description=Alto-falantes";
inline const std::string kSurround =
    "module-null-sink sink_name=surround format=s16le rate=44100 channels=6 "
    "sink_properties=device.description=Home-theater";
inline const std::string kMicrophone =
    "module-null-source source_name=mic format=s16le rate=16000 channels=1 "
    "description=Microfone";

inline const std::string kSystemMode = "SystemModeChanged { mode: FullDeviceLoopback }";

// Measures of what came back (pulse_fixture.cpp).
double seconds_of(const std::vector<AudioFrame>& frames);
double loud_seconds(const std::vector<AudioFrame>& frames);
double tone_rms(const std::vector<AudioFrame>& frames, double hz);
double frequency(const std::vector<AudioFrame>& frames);
void expect_non_decreasing_timestamps(const std::vector<AudioFrame>& frames);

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

}  // namespace audio_capture::testing
