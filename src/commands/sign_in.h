// The sign-in gate: the sign-in page reports success, the overlay asks.
#pragma once

#include "app/command_table.h"

namespace veloro::commands {

app::CommandResult login_complete(app::CommandContext& ctx, const app::Args& args);
app::CommandResult is_logged_in(app::CommandContext& ctx, const app::Args& args);
app::CommandResult show_overlay(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
