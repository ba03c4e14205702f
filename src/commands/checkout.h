// The credits top-up: the payment provider's page in a capture-excluded
// window of its own, which never gets the bridge.
#pragma once

#include "app/command_table.h"

namespace veloro::commands {

app::CommandResult open_checkout_window(app::CommandContext& ctx, const app::Args& args);
app::CommandResult close_checkout_window(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
