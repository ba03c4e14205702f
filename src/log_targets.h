// The host's log targets. A record's target is the module path it comes
// from, and VELORO_LOG filters on it, so each name is written here once.
#pragma once

#include "log/log.h"

namespace veloro {

namespace log_target {
inline constexpr const char* host = "veloro_desktop";
inline constexpr const char* shell = "veloro_desktop::shell";
inline constexpr const char* audio_bridge = "veloro_desktop::audio_bridge";
inline constexpr const char* x11 = "veloro_desktop::x11";
}  // namespace log_target

inline const log::Target& host_log() {
  static const log::Target target(log_target::host);
  return target;
}
inline const log::Target& shell_log() {
  static const log::Target target(log_target::shell);
  return target;
}
inline const log::Target& bridge_log() {
  static const log::Target target(log_target::audio_bridge);
  return target;
}
inline const log::Target& x11_log() {
  static const log::Target target(log_target::x11);
  return target;
}

}  // namespace veloro
