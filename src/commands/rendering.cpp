#include "commands/rendering.h"

namespace veloro::commands {

app::CommandResult is_software_rendering(app::CommandContext& ctx, const app::Args&) {
  return nlohmann::ordered_json(ctx.platform.renders_in_software());
}

}  // namespace veloro::commands
