// The host's record of the current recording round.
#pragma once

#include "app/command_table.h"

#include <chrono>
#include <cstdint>

namespace veloro::commands {

// Milliseconds since 1970-01-01 UTC, truncated; 0 for a clock set before.
std::uint64_t wall_clock_ms(std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

app::CommandResult start_session(app::CommandContext& ctx, const app::Args& args);
app::CommandResult end_session(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
