#include "commands/groups_list_window.h"

#include "app/config.h"
#include "commands/stealth.h"
#include "log/log.h"

namespace veloro::commands {

app::CommandResult show_groups_window(app::CommandContext& ctx, const app::Args&) {
  static const log::Target host_log("veloro_desktop");
  auto window = ctx.shell.window("grupos");
  if (!window) {
    // Closing a window destroys it; the list comes back as it was at start-up.
    const auto created = ctx.shell.create_window(app::grupos_window());
    if (!created) return fail(created.error());
    window = created.value();
    if (const auto state = apply_stealth(ctx.platform, *window, true); !state) {
      host_log.warn("stealth falhou na janela 'grupos': {}", state.error());
    } else {
      host_log.info("stealth aplicado na janela 'grupos'");
    }
  }
  if (auto s = window->show(); !s) return fail(s.error());
  (void)window->set_focus();
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
