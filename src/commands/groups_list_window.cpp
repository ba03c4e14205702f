#include "commands/groups_list_window.h"

#include "app/config.h"
#include "app/protected_window.h"

namespace veloro::commands {

app::CommandResult show_groups_window(app::CommandContext& ctx, const app::Args&) {
  if (const auto window = ctx.shell.window("grupos")) {
    // Excluded from capture since start-up, or since it was built again.
    if (auto s = window->show(); !s) return fail(s.error());
    (void)window->set_focus();
    return nlohmann::ordered_json(nullptr);
  }
  // Closing a window destroys it; the list comes back as it was at start-up.
  const auto created = ctx.shell.create_window(app::grupos_window());
  if (!created) return fail(created.error());
  if (auto shown = app::show_protected(ctx.platform, *created.value(), app::IfNotExcluded::show); !shown) {
    return fail(shown.error());
  }
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
