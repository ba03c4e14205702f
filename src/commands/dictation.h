#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Starts the system's voice typing with the Windows+H key combination.
app::CommandResult start_windows_dictation(app::CommandContext& ctx, const app::Args& args);

// Whether that combination opens voice typing on this system: a boolean the
// page asks before offering dictation.
app::CommandResult is_dictation_available(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
