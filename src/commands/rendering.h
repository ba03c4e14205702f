// What the machine draws with, for pages that choose their effects by it.
#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Whether the machine draws on its processor alone: a boolean. The first call
// asks the system, which can take a few milliseconds, so it runs off the main
// thread.
app::CommandResult is_software_rendering(app::CommandContext& ctx, const app::Args& args);

// Shows the calling page in `bounds` of its window only ({x, y, w, h} in the
// page's CSS pixels from the window's top-left corner): the page's viewport
// becomes that rectangle, and the engine draws nothing outside it.
app::CommandResult set_view_bounds(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
