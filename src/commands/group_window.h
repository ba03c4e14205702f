#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Opens the window of one tab group, or brings forward the one already open.
app::CommandResult open_group_window(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
