// The values the capture hands its caller: which source, what to capture and
// the frames themselves.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace audio_capture {

enum class AudioSource : std::uint8_t { Microphone = 0, System = 1 };

std::string_view to_string(AudioSource source);

struct CaptureConfig {
  // Friendly names; absent selects the system's default device.
  std::optional<std::string> microphone_device;
  std::optional<std::string> system_device;
  // Per-process capture has no backend yet: whole-device loopback is used.
  bool process_loopback = false;
};

// One device buffer of one source, already converted to floats.
struct AudioFrame {
  std::vector<float> samples;  // interleaved by channel, nominally -1.0..1.0
  std::uint32_t sample_rate = 0;
  std::uint16_t channels = 0;
  AudioSource source = AudioSource::Microphone;
  std::uint64_t timestamp_ms = 0;  // since the controller was created
};

}  // namespace audio_capture
