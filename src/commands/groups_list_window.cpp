#include "commands/groups_list_window.h"

#include "app/config.h"
#include "app/stealth.h"

namespace veloro::commands {

app::CommandResult show_groups_window(app::CommandContext& ctx, const app::Args&) {
  auto window = ctx.shell.window("grupos");
  if (!window) {
    // Closing a window destroys it; the list comes back as it was at start-up.
    const auto created = ctx.shell.create_window(app::grupos_window());
    if (!created) return fail(created.error());
    window = created.value();
    app::log_stealth_outcome("grupos", app::apply_stealth(ctx.platform, *window, true));
  }
  if (auto s = window->show(); !s) return fail(s.error());
  (void)window->set_focus();
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
