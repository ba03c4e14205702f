// Capture exclusion: keeping the host's windows out of screenshots, screen
// recordings and shared screens through the window's display affinity.
#pragma once

#include "app/command_table.h"
#include "app/stealth_state.h"

namespace veloro::commands {

app::CommandResult set_stealth(app::CommandContext& ctx, const app::Args& args);
app::CommandResult get_stealth_state(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
