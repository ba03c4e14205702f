// Capture exclusion: keeping the host's windows out of screenshots, screen
// recordings and shared screens through the window's display affinity.
#pragma once

#include "app/command_table.h"
#include "app/stealth_state.h"

#include <string>

namespace veloro::commands {

// Excludes the window from capture (falling back to the monitor-only
// affinity), or switches exclusion off. Fails only when the window's native
// handle cannot be had.
Result<app::StealthState> apply_stealth(platform::Platform& platform, const shell::Window& window, bool enabled);

// Logs what exclusion did for the window: info only when it is really kept
// out of captures, warn when it can be seen in them or the attempt failed.
void log_stealth_outcome(const std::string& label, const Result<app::StealthState>& outcome);

app::CommandResult set_stealth(app::CommandContext& ctx, const app::Args& args);
app::CommandResult get_stealth_state(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
