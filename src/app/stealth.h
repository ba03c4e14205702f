// Capture exclusion of one window, as boot-time preparation and the window
// commands apply it.
#pragma once

#include "app/stealth_state.h"
#include "platform/platform.h"
#include "result.h"
#include "shell/shell.h"

#include <string>

namespace veloro::app {

// Excludes the window from capture (the platform falls back to what it can
// offer), or switches exclusion off. Fails only when the window's native
// handle cannot be had.
Result<StealthState> apply_stealth(platform::Platform& platform, const shell::Window& window, bool enabled);

// Logs what exclusion did for the window: info only when it is really kept
// out of captures, warn when it can be seen in them or the attempt failed.
void log_stealth_outcome(const std::string& label, const Result<StealthState>& outcome);

}  // namespace veloro::app
