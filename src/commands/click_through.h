// Click-through of the overlay: the regions that receive the pointer, the
// pointer lock, and switching the window's input on and off.
#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Sets whether the window lets the pointer through. A refused switch to
// receiving is followed by one attempt to let it through again, so a
// half-done switch never leaves the sheet catching clicks.
Status set_click_through(shell::Window& window, bool ignore);

app::CommandResult set_interactive_rects(app::CommandContext& ctx, const app::Args& args);
app::CommandResult set_pointer_lock(app::CommandContext& ctx, const app::Args& args);
app::CommandResult toggle_click_through(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
