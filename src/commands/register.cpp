#include "commands/register.h"

#include "commands/stealth.h"

namespace veloro::commands {

void register_all(app::CommandTable& table) {
  table.main("set_stealth", set_stealth);
  table.main("get_stealth_state", get_stealth_state);
}

}  // namespace veloro::commands
