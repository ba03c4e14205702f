#include "app/config.h"
#include "command_harness.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace veloro::commands {
namespace {

using Journal = std::vector<std::string>;

TEST(GroupsListWindow, ShowsAndFocusesTheWindowBuiltAtStartUp) {
  testing::CommandHarness h;
  const auto grupos = h.shell.add(app::grupos_window());
  EXPECT_EQ(h.call("show_groups_window").value(), "null");
  EXPECT_TRUE(grupos->visible);
  EXPECT_EQ(*h.shell.journal, (Journal{"grupos:show", "grupos:set_focus"}));
  // Exclusion was applied at start-up already.
  EXPECT_TRUE(h.platform.exclusion_calls.empty());
}

TEST(GroupsListWindow, BuildsTheWindowAgainAfterTheUserClosedItHiddenUntilExcluded) {
  testing::CommandHarness h;
  const auto closed = h.shell.add(app::grupos_window());
  ASSERT_TRUE(closed->close());
  h.platform.exclusion = platform::CaptureExclusion::excluded;

  EXPECT_EQ(h.call("show_groups_window").value(), "null");
  const auto rebuilt = h.shell.fake("grupos");
  ASSERT_TRUE(rebuilt);
  EXPECT_NE(rebuilt, closed);
  EXPECT_EQ(rebuilt->options.page.location, "grupos.html");
  EXPECT_EQ(rebuilt->options.title, "Vel Oro — Grupos de abas");
  EXPECT_FALSE(rebuilt->options.visible);
  EXPECT_TRUE(rebuilt->visible);
  EXPECT_EQ(h.platform.exclusion_calls, std::vector{true});
  EXPECT_EQ(*h.shell.journal, (Journal{"grupos:close", "grupos:create", "grupos:show", "grupos:set_focus"}));

  // A second call finds the new window.
  EXPECT_EQ(h.call("show_groups_window").value(), "null");
  EXPECT_EQ(h.shell.journal->back(), "grupos:set_focus");
  EXPECT_EQ(std::count(h.shell.journal->begin(), h.shell.journal->end(), "grupos:create"), 1);
}

TEST(GroupsListWindow, ShowsTheRebuiltWindowWhenTheDisplayRefusesExclusion) {
  testing::CommandHarness h;
  h.platform.exclusion = platform::CaptureExclusion::unsupported;
  EXPECT_EQ(h.call("show_groups_window").value(), "null");
  EXPECT_TRUE(h.shell.fake("grupos")->visible);
  EXPECT_FALSE(h.platform.exclusion_calls.empty());
}

TEST(GroupsListWindow, AnswersTheShellsRefusalAndIgnoresARefusedFocus) {
  {
    testing::CommandHarness h;
    const auto grupos = h.shell.add(app::grupos_window());
    grupos->failing["set_focus"] = "foco negado";
    EXPECT_EQ(h.call("show_groups_window").value(), "null");
    grupos->failing["show"] = "janela indisponível";
    EXPECT_EQ(h.call("show_groups_window").error(), "janela indisponível");
  }
  {
    testing::CommandHarness h;
    h.shell.create_failure = "sem janelas";
    EXPECT_EQ(h.call("show_groups_window").error(), "sem janelas");
  }
}

}  // namespace
}  // namespace veloro::commands
