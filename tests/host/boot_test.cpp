#include "app/boot.h"
#include "fake_platform.h"
#include "shell/fake/fake_shell.h"

#include <gtest/gtest.h>

namespace veloro::app {
namespace {

using Journal = std::vector<std::string>;

struct Boot {
  shell::fake::FakeShell shell;
  testing::FakePlatform platform;
  States states;
  ClickThroughWatcher watcher{states.click_through, platform};
  std::shared_ptr<shell::fake::FakeWindow> overlay;

  Boot() {
    overlay = shell.add(shell::fake::named("overlay"));
    overlay->monitor = shell::Monitor{{0, 0}, {2560, 1440}};
    shell.add(shell::fake::named("login"));
    shell.add(shell::fake::named("grupos"));
  }

  Status run() { return prepare_at_boot(shell, states, platform, watcher); }
};

TEST(Boot, TurnsTheOverlayIntoAClickThroughSheetOverItsMonitor) {
  Boot boot;
  boot.overlay->monitor = shell::Monitor{{1920, 0}, {2560, 1440}};
  ASSERT_TRUE(boot.run().ok());
  const Journal expected = {
      "overlay:set_always_on_top true", "overlay:set_skip_taskbar true", "overlay:set_decorations false",
      "overlay:set_resizable false",    "overlay:set_shadow false",      "overlay:set_position 1920,0",
      "overlay:set_size 2560x1440",     "overlay:set_ignore_cursor_events true",
  };
  EXPECT_EQ(*boot.shell.journal, expected);
}

TEST(Boot, AnnouncesTheOverlayStateAndRecordsIt) {
  struct Case {
    platform::CaptureExclusion exclusion;
    const char* payload;
    StealthState state;
  };
  using platform::CaptureExclusion;
  for (const auto& c : {Case{CaptureExclusion::unsupported, "\"unsupported\"", StealthState::unsupported},
                        Case{CaptureExclusion::degraded, "\"degraded\"", StealthState::degraded},
                        Case{CaptureExclusion::excluded, "\"excluded\"", StealthState::excluded}}) {
    Boot boot;
    boot.platform.exclusion = c.exclusion;
    ASSERT_TRUE(boot.run().ok());
    ASSERT_EQ(boot.shell.emitted.size(), 1u);
    EXPECT_EQ(boot.shell.emitted[0], (std::pair<std::string, std::string>{"stealth-ready", c.payload}));
    EXPECT_EQ(boot.states.stealth.current(), c.state);
  }
}

TEST(Boot, WithoutAMonitorTheOverlayKeepsItsSizeAndAShadowRefusalIsIgnored) {
  Boot boot;
  boot.overlay->monitor.reset();
  boot.overlay->failing["set_shadow"] = "sem sombra";
  ASSERT_TRUE(boot.run().ok());
  for (const auto& entry : *boot.shell.journal) {
    EXPECT_EQ(entry.find("set_position"), std::string::npos) << entry;
    EXPECT_EQ(entry.find("set_size"), std::string::npos) << entry;
  }
  EXPECT_TRUE(boot.overlay->ignores_cursor);
}

TEST(Boot, StopsOnTheFirstRefusalOfTheOverlaySteps) {
  for (const char* op : {"set_always_on_top", "set_skip_taskbar", "set_decorations", "set_resizable", "current_monitor",
                         "set_position", "set_size", "set_ignore_cursor_events", "native_handle"}) {
    Boot boot;
    boot.overlay->failing[op] = std::string("recusado: ") + op;
    const Status outcome = boot.run();
    ASSERT_FALSE(outcome.ok()) << op;
    const std::string expected = std::string(op) == "native_handle"
                                     ? "falha ao obter HWND do overlay: recusado: native_handle"
                                     : std::string("recusado: ") + op;
    EXPECT_EQ(outcome.error(), expected);
    EXPECT_TRUE(boot.shell.emitted.empty()) << op;
    EXPECT_FALSE(boot.states.stealth.current()) << op;
  }
}

TEST(Boot, AFailedAnnouncementStopsStartUp) {
  Boot boot;
  boot.shell.emit_failure = "sem páginas";
  const Status outcome = boot.run();
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "sem páginas");
}

TEST(Boot, CaptureExclusionFailuresOnTheOtherWindowsDoNotStopStartUp) {
  Boot boot;
  boot.shell.fake("grupos")->failing["native_handle"] = "x";
  boot.shell.fake("login")->failing["native_handle"] = "y";
  EXPECT_TRUE(boot.run().ok());
}

TEST(Boot, MissingOptionalWindowsAreSkippedButAMissingOverlayIsFatal) {
  shell::fake::FakeShell shell;
  testing::FakePlatform platform;
  States states;
  ClickThroughWatcher watcher{states.click_through, platform};
  const Status without_overlay = prepare_at_boot(shell, states, platform, watcher);
  ASSERT_FALSE(without_overlay.ok());
  EXPECT_EQ(without_overlay.error(), "a janela 'overlay' deveria existir, pois a configuração a define");

  shell.add(shell::fake::named("overlay"));
  EXPECT_TRUE(prepare_at_boot(shell, states, platform, watcher).ok());
  EXPECT_EQ(platform.exclusion_calls, std::vector{true});  // the overlay only
}

}  // namespace
}  // namespace veloro::app
