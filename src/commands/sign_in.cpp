#include "commands/sign_in.h"

namespace veloro::commands {

app::CommandResult login_complete(app::CommandContext& ctx, const app::Args&) {
  ctx.states.auth_gate.logged_in = true;
  if (auto s = ctx.shell.emit("login://complete", "null"); !s) return fail(s.error());
  if (const auto login = ctx.shell.window("login")) {
    if (auto s = login->close(); !s) return fail(s.error());
  }
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult is_logged_in(app::CommandContext& ctx, const app::Args&) {
  return nlohmann::ordered_json(ctx.states.auth_gate.logged_in.load());
}

app::CommandResult show_overlay(app::CommandContext& ctx, const app::Args&) {
  if (auto s = ctx.caller->show(); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
