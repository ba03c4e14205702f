#include "platform/key_sequence.h"

#include <array>
#include <vector>

namespace veloro::platform {
namespace {

// Lets go of every key that `sent` pressed and did not release, last pressed
// first, one at a time so that a refused release keeps none of the others
// held. A key left down would stay down for every program of the desktop.
void release_held(const KeySender& send, std::span<const KeyRecord> sent) {
  std::vector<std::uint16_t> held;
  for (const auto& record : sent) {
    if (!record.key_up) {
      held.push_back(record.virtual_key);
    } else {
      std::erase(held, record.virtual_key);
    }
  }
  for (auto key = held.rbegin(); key != held.rend(); ++key) {
    const KeyRecord release{*key, true};
    (void)send(std::span(&release, 1));
  }
}

}  // namespace

Status press_voice_typing_keys(const KeySender& send) {
  constexpr std::uint16_t windows_key = 0x5B;
  constexpr std::uint16_t h_key = 0x48;
  constexpr std::array<KeyRecord, 4> sequence = {{
      {windows_key, false},
      {h_key, false},
      {h_key, true},
      {windows_key, true},
  }};
  if (const std::size_t sent = send(sequence); sent < sequence.size()) {
    release_held(send, std::span(sequence).first(sent));
    return fail("SendInput não enviou a sequência Win+H completa");
  }
  return {};
}

}  // namespace veloro::platform
