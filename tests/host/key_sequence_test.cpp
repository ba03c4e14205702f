#include "platform/key_sequence.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace veloro::platform {
namespace {

using Keys = std::vector<KeyRecord>;

// Like the systems' own senders, stops at the first record refused.
struct Keyboard {
  std::size_t send(std::span<const KeyRecord> records) {
    std::size_t sent = 0;
    for (const auto& record : records) {
      if (std::find(refused.begin(), refused.end(), record) != refused.end()) break;
      accepted.push_back(record);
      ++sent;
    }
    return sent;
  }
  Keys refused;
  Keys accepted;
};

TEST(VoiceTypingKeys, PressesAndReleasesWindowsH) {
  Keyboard keyboard;
  EXPECT_TRUE(press_voice_typing_keys([&](auto records) { return keyboard.send(records); }).ok());
  EXPECT_EQ(keyboard.accepted, (Keys{{0x5B, false}, {0x48, false}, {0x48, true}, {0x5B, true}}));
}

TEST(VoiceTypingKeys, ASequenceCutShortLeavesNoKeyHeldDown) {
  struct Case {
    KeyRecord refused;
    Keys accepted;
  };
  const Case cases[] = {
      {{0x5B, false}, {}},
      {{0x48, false}, {{0x5B, false}, {0x5B, true}}},
      // H cannot be let go of either; the Windows key still is.
      {{0x48, true}, {{0x5B, false}, {0x48, false}, {0x5B, true}}},
      // The Windows key refuses to come up even when asked again: nothing more to do.
      {{0x5B, true}, {{0x5B, false}, {0x48, false}, {0x48, true}}},
  };
  for (const auto& c : cases) {
    Keyboard keyboard;
    keyboard.refused = {c.refused};
    const auto pressed = press_voice_typing_keys([&](auto records) { return keyboard.send(records); });
    ASSERT_FALSE(pressed.ok());
    EXPECT_EQ(pressed.error(), "SendInput não enviou a sequência Win+H completa");
    EXPECT_EQ(keyboard.accepted, c.accepted) << "refused: " << c.refused.virtual_key << (c.refused.key_up ? " up" : " down");
  }
}

}  // namespace
}  // namespace veloro::platform
