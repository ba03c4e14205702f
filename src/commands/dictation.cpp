#include "commands/dictation.h"

#include <array>

namespace veloro::commands {

app::CommandResult start_windows_dictation(app::CommandContext& ctx, const app::Args&) {
  constexpr std::uint16_t windows_key = 0x5B;
  constexpr std::uint16_t h_key = 0x48;
  constexpr std::array<platform::KeyRecord, 4> sequence = {{
      {windows_key, false},
      {h_key, false},
      {h_key, true},
      {windows_key, true},
  }};
  if (ctx.platform.send_keys(sequence) < sequence.size()) {
    return fail("SendInput não enviou a sequência Win+H completa");
  }
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult is_dictation_available(app::CommandContext& ctx, const app::Args&) {
  return nlohmann::ordered_json(ctx.platform.has_voice_typing());
}

}  // namespace veloro::commands
