#include "command_harness.h"
#include "app/stealth.h"

#include <gtest/gtest.h>

namespace veloro::commands {
namespace {

using platform::CaptureExclusion;

// The platform's fallback order is its own (platform/windows/); the host
// reports what it came to, and switching off asks for nothing to be promised.
TEST(ApplyStealth, ReportsThePlatformsOutcomeAndSwitchingOffAsUnsupported) {
  struct Case {
    const char* name;
    CaptureExclusion exclusion;
    bool enabled;
    app::StealthState expected;
    std::vector<bool> calls;
  };
  const Case cases[] = {
      {"excluded", CaptureExclusion::excluded, true, app::StealthState::excluded, {true}},
      {"degraded", CaptureExclusion::degraded, true, app::StealthState::degraded, {true}},
      {"unsupported", CaptureExclusion::unsupported, true, app::StealthState::unsupported, {true}},
      {"switched off", CaptureExclusion::excluded, false, app::StealthState::unsupported, {false}},
  };
  for (const auto& c : cases) {
    testing::FakePlatform platform;
    platform.exclusion = c.exclusion;
    shell::fake::FakeShell shell;
    const auto window = shell.add(shell::fake::named("overlay"));
    const auto state = app::apply_stealth(platform, *window, c.enabled);
    ASSERT_TRUE(state.ok()) << c.name;
    EXPECT_EQ(state.value(), c.expected) << c.name;
    EXPECT_EQ(platform.exclusion_calls, c.calls) << c.name;
  }
}

TEST(ApplyStealth, FailsWithTheOverlayTextWhenTheHandleIsMissing) {
  testing::FakePlatform platform;
  shell::fake::FakeShell shell;
  const auto window = shell.add(shell::fake::named("grupos"));
  window->failing["native_handle"] = "janela sem handle";
  const auto state = app::apply_stealth(platform, *window, true);
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "falha ao obter HWND do overlay: janela sem handle");
  EXPECT_TRUE(platform.exclusion_calls.empty());
}

TEST(StealthCommands, SetStealthRecordsTheStateThatGetStealthStateAnswers) {
  testing::CommandHarness h;
  EXPECT_EQ(h.call("get_stealth_state").value(), "null");
  h.platform.exclusion = CaptureExclusion::degraded;
  EXPECT_EQ(h.call("set_stealth", R"({"enabled": true})").value(), "\"degraded\"");
  EXPECT_EQ(h.call("get_stealth_state").value(), "\"degraded\"");
  EXPECT_EQ(h.call("set_stealth", R"({"enabled": false})").value(), "\"unsupported\"");
  EXPECT_EQ(h.call("get_stealth_state").value(), "\"unsupported\"");
}

TEST(StealthCommands, AFailedSetStealthLeavesTheStoreAlone) {
  testing::CommandHarness h;
  h.states.stealth.replace(app::StealthState::excluded);
  h.caller->failing["native_handle"] = "sem janela";
  const auto answer = h.call("set_stealth", R"({"enabled": false})");
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "falha ao obter HWND do overlay: sem janela");
  EXPECT_EQ(h.call("get_stealth_state").value(), "\"excluded\"");
}

}  // namespace
}  // namespace veloro::commands
