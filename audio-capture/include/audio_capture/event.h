// State notifications handed to the state callback, with the text renderings
// the host writes to its log.
#pragma once

#include "audio_capture/types.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <variant>

namespace audio_capture {

enum class SourceHealth : std::uint8_t { Healthy = 0, Recovering = 1, Degraded = 2, Stopped = 3 };
enum class SystemCaptureMode : std::uint8_t { ProcessIsolated = 0, FullDeviceLoopback = 1 };
enum class DeviceKind : std::uint8_t { Speakers = 0, Headphones = 1, Unknown = 2 };

struct AudioDeviceInfo {
  std::string id;
  std::string name;
  bool is_default = false;
  DeviceKind kind = DeviceKind::Unknown;
};

struct SourceHealthChanged {
  AudioSource source;
  SourceHealth health;
};
struct SystemModeChanged {
  SystemCaptureMode mode;
};
struct DeviceChanged {
  AudioSource source;
  AudioDeviceInfo new_device;
};
struct EchoRiskChanged {
  bool headphones_connected;
};
struct RecoveryAttempt {
  AudioSource source;
  std::uint32_t attempt;
  std::uint64_t delay_ms;
};
struct RecoveryFailed {
  AudioSource source;
  std::uint32_t attempts;
};

using CaptureEvent = std::variant<SourceHealthChanged, SystemModeChanged, DeviceChanged,
                                  EchoRiskChanged, RecoveryAttempt, RecoveryFailed>;

std::string_view to_string(SourceHealth health);
std::string_view to_string(SystemCaptureMode mode);
std::string_view to_string(DeviceKind kind);
// "AudioDeviceInfo { id: \"...\", name: \"...\", is_default: false, kind: Speakers }"
std::string to_string(const AudioDeviceInfo& info);
// "SourceHealthChanged { source: Microphone, health: Degraded }"
std::string to_string(const CaptureEvent& event);

// Text in double quotes with quotes, backslashes and invisible characters
// escaped, so a device name with odd bytes still reads unambiguously.
std::string quote(std::string_view text);

}  // namespace audio_capture
