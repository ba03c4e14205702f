#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Opens an http(s) address in the user's default browser.
app::CommandResult open_external(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
