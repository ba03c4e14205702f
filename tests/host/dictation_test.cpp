#include "command_harness.h"

#include <gtest/gtest.h>

namespace veloro::commands {
namespace {

// The page asks before it offers dictation; the answer is the platform's,
// and asking presses nothing.
TEST(DictationAvailability, AnswersWhetherTheSystemHasVoiceTypingWithoutSendingKeys) {
  for (const bool voice_typing : {true, false}) {
    testing::CommandHarness h;
    h.platform.voice_typing = voice_typing;
    EXPECT_EQ(h.call("is_dictation_available").value(), voice_typing ? "true" : "false");
    EXPECT_EQ(h.platform.voice_typing_starts, 0);
  }
}

TEST(DictationAvailability, TheCommandStillSendsItsKeysWhereNothingListens) {
  testing::CommandHarness h;
  h.platform.voice_typing = false;
  EXPECT_EQ(h.call("start_windows_dictation").value(), "null");
  EXPECT_EQ(h.platform.voice_typing_starts, 1);
}

}  // namespace
}  // namespace veloro::commands
