// A controller on the fake device layer, with its events, frames and log
// records kept for inspection.
#pragma once

#include "audio_capture/capture.h"
#include "fake_device_layer.h"
#include "frame_collector.h"
#include "log_capture.h"
#include "platform/platform.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace audio_capture::testing {

inline constexpr device::StreamConfig kMicConfig{16000, 1, device::SampleFormat::I16};
inline constexpr device::StreamConfig kSpeakerConfig{48000, 2, device::SampleFormat::F32};

class CaptureFixture : public ::testing::Test {
 protected:
  AudioCapture& make_capture() {
    capture = std::make_unique<AudioCapture>(layer);
    capture->set_state_callback([this](const CaptureEvent& e) { events.push_back(to_string(e)); });
    return *capture;
  }

  // Counts the threads of this process named like the dispatch thread.
  static int dispatch_threads();

  std::shared_ptr<FakeDeviceLayer> layer = std::make_shared<FakeDeviceLayer>();
  LogCapture backend_log{platform::backend_log_target};
  LogCapture stream_log{platform::stream_log_target};
  LogCapture capture_log{"audio_capture::capture"};
  FrameCollector collector;
  std::vector<std::string> events;
  std::unique_ptr<AudioCapture> capture;  // last: gone before what it reports to
};

}  // namespace audio_capture::testing
