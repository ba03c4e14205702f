// Which devices this machine can draw with, as the system's EGL lists them.
#pragma once

#include <string>
#include <vector>

namespace veloro::platform {

// The extension string of each rendering device EGL lists, or nothing when
// the system cannot list them (no EGL, or one without device enumeration).
std::vector<std::string> rendering_device_extensions();

// Whether Mesa is told to draw in software whatever devices there are:
// LIBGL_ALWAYS_SOFTWARE set to 1, true or yes.
bool software_rendering_forced();

// Whether drawing can only run on the processor: every device listed is
// Mesa's software rasteriser, or Mesa is told to use it alone. A system that
// lists no devices tells nothing, and counts as accelerated.
bool only_software_rendering(const std::vector<std::string>& device_extensions, bool software_forced);

}  // namespace veloro::platform
