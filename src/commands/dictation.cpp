#include "commands/dictation.h"

#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace veloro::commands {
namespace {

// Lets go of every key that `sent` pressed and did not release, last pressed
// first, one at a time so that a refused release keeps none of the others
// held. A key left down would stay down for every program of the desktop.
void release_held(platform::Platform& platform, std::span<const platform::KeyRecord> sent) {
  std::vector<std::uint16_t> held;
  for (const auto& record : sent) {
    if (!record.key_up) {
      held.push_back(record.virtual_key);
    } else {
      std::erase(held, record.virtual_key);
    }
  }
  for (auto key = held.rbegin(); key != held.rend(); ++key) {
    const platform::KeyRecord release{*key, true};
    (void)platform.send_keys(std::span(&release, 1));
  }
}

}  // namespace

app::CommandResult start_windows_dictation(app::CommandContext& ctx, const app::Args&) {
  constexpr std::uint16_t windows_key = 0x5B;
  constexpr std::uint16_t h_key = 0x48;
  constexpr std::array<platform::KeyRecord, 4> sequence = {{
      {windows_key, false},
      {h_key, false},
      {h_key, true},
      {windows_key, true},
  }};
  if (const std::size_t sent = ctx.platform.send_keys(sequence); sent < sequence.size()) {
    release_held(ctx.platform, std::span(sequence).first(sent));
    return fail("SendInput não enviou a sequência Win+H completa");
  }
  return nlohmann::ordered_json(nullptr);
}

app::CommandResult is_dictation_available(app::CommandContext& ctx, const app::Args&) {
  return nlohmann::ordered_json(ctx.platform.has_voice_typing());
}

}  // namespace veloro::commands
