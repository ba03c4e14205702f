#include "commands/group_window.h"

#include "commands/stealth.h"
#include "log/log.h"

namespace veloro::commands {
namespace {

shell::WindowSpec group_window(const std::string& label, const std::string& nome) {
  shell::WindowSpec spec;
  spec.label = label;
  spec.page = shell::Page::app("grupo.html");
  spec.title = "Vel Oro — " + nome;
  spec.inner_size = {520, 680};
  spec.min_size = shell::LogicalSize{340, 460};
  spec.resizable = true;
  spec.decorations = true;
  spec.visible = false;
  return spec;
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
