#include "commands/dictation.h"

namespace veloro::commands {

app::CommandResult start_windows_dictation(app::CommandContext& ctx, const app::Args&) {
  if (auto started = ctx.platform.start_voice_typing(); !started) return fail(started.error());
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult is_dictation_available(app::CommandContext& ctx, const app::Args&) {
  return nlohmann::ordered_json(ctx.platform.has_voice_typing());
}

}  // namespace veloro::commands
