#include "commands/click_through.h"

#include "app/click_through_switch.h"
#include "app/input_region.h"
#include "log_targets.h"

namespace veloro::commands {
namespace {

// Where the platform routes clicks by the input region, the overlay's region
// follows the state at once. The command's answer does not depend on it.
void follow_state(app::CommandContext& ctx) {
  if (ctx.platform.click_through_method() != platform::ClickThroughMethod::input_region) return;
  const auto overlay = ctx.shell.window("overlay");
  if (!overlay) return;
  if (auto s = app::apply_input_region(*overlay, ctx.states.click_through); !s) {
    host_log().warn("falha ao ajustar a região de entrada do overlay: {}", s.error());
  }
}

}  // namespace

app::CommandResult set_interactive_rects(app::CommandContext& ctx, const app::Args& args) {
  ctx.states.click_through.replace_rects(args.get<std::vector<app::InteractiveRect>>("rects"));
  follow_state(ctx);
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult set_pointer_lock(app::CommandContext& ctx, const app::Args& args) {
  ctx.states.click_through.pointer_locked = args.get<bool>("locked");
  follow_state(ctx);
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult toggle_click_through(app::CommandContext& ctx, const app::Args& args) {
  const bool enabled = args.get<bool>("enabled");
  if (auto s = app::set_click_through(*ctx.caller, enabled); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
