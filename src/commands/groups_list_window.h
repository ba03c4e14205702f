#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Shows the groups list's window and brings it forward; builds it again,
// hidden until excluded from capture, when the user has closed it.
app::CommandResult show_groups_window(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
