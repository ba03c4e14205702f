#include "commands/click_through.h"

namespace veloro::commands {

Status set_click_through(shell::Window& window, bool ignore) {
  Status outcome = window.set_ignore_cursor_events(ignore);
  if (!outcome && !ignore) (void)window.set_ignore_cursor_events(true);
  return outcome;
}

app::CommandResult set_interactive_rects(app::CommandContext& ctx, const app::Args& args) {
  ctx.states.click_through.replace_rects(args.get<std::vector<app::InteractiveRect>>("rects"));
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult set_pointer_lock(app::CommandContext& ctx, const app::Args& args) {
  ctx.states.click_through.pointer_locked = args.get<bool>("locked");
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult toggle_click_through(app::CommandContext& ctx, const app::Args& args) {
  const bool enabled = args.get<bool>("enabled");
  if (auto s = set_click_through(*ctx.caller, enabled); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
