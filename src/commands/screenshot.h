#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Stands in for attaching a screenshot: takes no picture, says so.
app::CommandResult capture_screenshot_mock(app::CommandContext& ctx, const app::Args& args);

}  // namespace veloro::commands
