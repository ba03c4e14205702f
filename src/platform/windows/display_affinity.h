// Capture exclusion on Windows: SetWindowDisplayAffinity's values, tried in
// the product's fallback order.
#pragma once

#include "platform/platform.h"

#include <cstdint>
#include <functional>

namespace veloro::platform::windows {

// WDA_NONE, WDA_MONITOR and WDA_EXCLUDEFROMCAPTURE.
enum class DisplayAffinity : std::uint32_t {
  none = 0x00000000,
  monitor = 0x00000001,
  exclude_from_capture = 0x00000011,
};

// Whether the system accepted the affinity for the window.
using AffinitySetter = std::function<bool(DisplayAffinity)>;

// Exclusion from capture first, then the monitor-only affinity. There is no
// test of the system's version: a Windows that does not know exclusion
// (before Windows 10 2004) refuses it, and the monitor value is tried.
CaptureExclusion exclude_with_fallback(const AffinitySetter& set);


}  // namespace veloro::platform::windows
