#include "command_harness.h"
#include "commands/stealth.h"

#include <gtest/gtest.h>

namespace veloro::commands {
namespace {

using platform::DisplayAffinity;
using Affinities = std::vector<DisplayAffinity>;

TEST(ApplyStealth, FallsBackFromExclusionToMonitorToUnsupported) {
  struct Case {
    const char* name;
    std::set<DisplayAffinity> accepted;
    bool enabled;
    app::StealthState expected;
    Affinities tried;
  };
  const Case cases[] = {
      {"exclusion accepted", {DisplayAffinity::exclude_from_capture, DisplayAffinity::monitor}, true,
       app::StealthState::excluded, {DisplayAffinity::exclude_from_capture}},
      {"monitor only", {DisplayAffinity::monitor}, true, app::StealthState::degraded,
       {DisplayAffinity::exclude_from_capture, DisplayAffinity::monitor}},
      {"both refused", {}, true, app::StealthState::unsupported,
       {DisplayAffinity::exclude_from_capture, DisplayAffinity::monitor}},
      {"switched off", {DisplayAffinity::none}, false, app::StealthState::unsupported, {DisplayAffinity::none}},
      {"switched off, refused", {}, false, app::StealthState::unsupported, {DisplayAffinity::none}},
  };
  for (const auto& c : cases) {
    testing::FakePlatform platform;
    platform.accepted = c.accepted;
    shell::fake::FakeShell shell;
    const auto window = shell.add(shell::fake::named("overlay"));
    const auto state = apply_stealth(platform, *window, c.enabled);
    ASSERT_TRUE(state.ok()) << c.name;
    EXPECT_EQ(state.value(), c.expected) << c.name;
    EXPECT_EQ(platform.affinity_calls, c.tried) << c.name;
  }
}

TEST(ApplyStealth, FailsWithTheOverlayTextWhenTheHandleIsMissing) {
  testing::FakePlatform platform;
  shell::fake::FakeShell shell;
  const auto window = shell.add(shell::fake::named("grupos"));
  window->failing["native_handle"] = "janela sem handle";
  const auto state = apply_stealth(platform, *window, true);
  ASSERT_FALSE(state.ok());
  EXPECT_EQ(state.error(), "falha ao obter HWND do overlay: janela sem handle");
  EXPECT_TRUE(platform.affinity_calls.empty());
}

TEST(StealthCommands, SetStealthRecordsTheStateThatGetStealthStateAnswers) {
  testing::CommandHarness h;
  EXPECT_EQ(h.call("get_stealth_state").value(), "null");
  h.platform.accepted = {DisplayAffinity::monitor};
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
