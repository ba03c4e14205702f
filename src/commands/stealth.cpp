#include "commands/stealth.h"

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
