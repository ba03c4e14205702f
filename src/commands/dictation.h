#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Starts the system's voice typing with the Windows+H key combination.
app::CommandResult start_windows_dictation(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
