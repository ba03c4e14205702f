#pragma once

#include "app/command_table.h"

namespace veloro::commands {

// Fills the table with every command of the host.
void register_all(app::CommandTable& table);

}  // namespace veloro::commands
