#include "commands/stealth.h"

#include "app/stealth.h"

namespace veloro::commands {

app::CommandResult set_stealth(app::CommandContext& ctx, const app::Args& args) {
  const bool enabled = args.get<bool>("enabled");
  const auto state = app::apply_stealth(ctx.platform, *ctx.caller, enabled);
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
