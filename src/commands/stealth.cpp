#include "commands/stealth.h"

#include "log/log.h"

namespace veloro::commands {

using platform::DisplayAffinity;

Result<app::StealthState> apply_stealth(platform::Platform& platform, const shell::Window& window, bool enabled) {
  const auto handle = window.native_handle();
  if (!handle) return fail("falha ao obter HWND do overlay: " + handle.error());
  if (!enabled) {
    // Whatever the system answers, no affinity is promised any more.
    (void)platform.set_display_affinity(handle.value(), DisplayAffinity::none);
    return app::StealthState::unsupported;
  }
  if (platform.set_display_affinity(handle.value(), DisplayAffinity::exclude_from_capture)) {
    return app::StealthState::excluded;
  }
  if (platform.set_display_affinity(handle.value(), DisplayAffinity::monitor)) return app::StealthState::degraded;
  return app::StealthState::unsupported;
}

void log_stealth_outcome(const std::string& label, const Result<app::StealthState>& outcome) {
  static const log::Target host_log("veloro_desktop");
  if (!outcome) {
    host_log.warn("stealth falhou na janela '{}': {}", label, outcome.error());
    return;
  }
  switch (outcome.value()) {
    case app::StealthState::excluded:
      host_log.info("stealth aplicado na janela '{}'", label);
      return;
    case app::StealthState::degraded:
      host_log.warn("stealth degradado na janela '{}': ela aparece como um retângulo vazio em capturas de tela",
                    label);
      return;
    case app::StealthState::unsupported:
      host_log.warn("exclusão de captura indisponível neste sistema: a janela '{}' aparece em capturas de tela, "
                    "gravações e compartilhamentos de tela",
                    label);
      return;
  }
}

app::CommandResult set_stealth(app::CommandContext& ctx, const app::Args& args) {
  const bool enabled = args.get<bool>("enabled");
  const auto state = apply_stealth(ctx.platform, *ctx.caller, enabled);
  if (!state) return fail(state.error());
  ctx.states.stealth.replace(state.value());
  return nlohmann::ordered_json(app::to_string(state.value()));
}

app::CommandResult get_stealth_state(app::CommandContext& ctx, const app::Args&) {
  const auto current = ctx.states.stealth.current();
  if (!current) return nlohmann::ordered_json(nullptr);
  return nlohmann::ordered_json(app::to_string(*current));
}

}  // namespace veloro::commands
