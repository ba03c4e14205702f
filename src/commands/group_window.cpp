#include "commands/group_window.h"

#include "commands/stealth.h"
#include "log/log.h"

namespace veloro::commands {
namespace {

shell::WindowOptions group_window(const std::string& label, const std::string& nome) {
  shell::WindowOptions options;
  options.label = label;
  options.page = shell::Page::app("grupo.html");
  options.title = "Vel Oro — " + nome;
  options.inner_size = {520, 680};
  options.min_size = shell::LogicalSize{340, 460};
  options.resizable = true;
  options.decorations = true;
  options.visible = false;
  return options;
}

}  // namespace

app::CommandResult open_group_window(app::CommandContext& ctx, const app::Args& args) {
  static const log::Target host_log("veloro_desktop");
  const auto grupo_id = args.get<std::string>("grupoId");
  const auto nome = args.get<std::string>("nome");
  const std::string label = "grupo-" + grupo_id;

  if (const auto existing = ctx.shell.window(label)) {
    (void)existing->set_focus();
    return nlohmann::ordered_json(nullptr);
  }
  const auto created = ctx.shell.create_window(group_window(label, nome));
  if (!created) return fail(created.error());
  const auto& window = *created.value();
  if (const auto state = apply_stealth(ctx.platform, window, true); !state) {
    host_log.warn("stealth falhou na janela '{}': {}", label, state.error());
  } else {
    host_log.info("stealth aplicado na janela '{}'", label);
  }
  if (auto s = created.value()->show(); !s) return fail(s.error());
  (void)created.value()->set_focus();
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
