#include "commands/group_window.h"

#include "app/protected_window.h"
#include "shell/label.h"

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
  const auto grupo_id = args.get<std::string>("grupoId");
  const auto nome = args.get<std::string>("nome");
  const std::string label = "grupo-" + grupo_id;
  if (auto valid = shell::check_label(label); !valid) return fail(valid.error());

  if (const auto existing = ctx.shell.window(label)) {
    (void)existing->set_focus();
    return nlohmann::ordered_json(nullptr);
  }
  const auto created = ctx.shell.create_window(group_window(label, nome));
  if (!created) return fail(created.error());
  if (auto shown = app::show_protected(ctx.platform, *created.value(), app::IfNotExcluded::show); !shown) {
    return fail(shown.error());
  }
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
