// Click-through of the overlay: the regions that receive the pointer, the
// pointer lock, and switching the window's input on and off.
#pragma once

#include "app/command_table.h"

namespace veloro::commands {

app::CommandResult set_interactive_rects(app::CommandContext& ctx, const app::Args& args);
app::CommandResult set_pointer_lock(app::CommandContext& ctx, const app::Args& args);
app::CommandResult toggle_click_through(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
