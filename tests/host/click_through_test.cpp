#include "app/click_through_watcher.h"
#include "command_harness.h"
#include "commands/click_through.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace veloro::app {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

TEST(ClickThrough, RegionHitTest) {
  struct Case {
    InteractiveRect r;
    double px, py;
    bool hit;
  };
  const Case cases[] = {
      {{10, 10, 20, 20}, 20, 20, true},  {{10, 10, 20, 20}, 10, 10, true},    // top-left corner
      {{10, 10, 20, 20}, 30, 30, true},  {{10, 10, 20, 20}, 30.001, 20, false},  // right edge in, past out
      {{10, 10, 20, 20}, 20, 9.999, false}, {{10, 10, 0, 0}, 10, 10, true},   // an empty region is one point
      {{10, 10, -5, 20}, 8, 15, false},  {{10, 10, -5, 20}, 10, 15, false},    // negative width never matches
      {{10, 10, 20, -5}, 15, 10, false},                                       // nor negative height
      {{nan, 10, 20, 20}, 15, 15, false}, {{10, 10, 20, nan}, 15, 15, false},
      {{10, 10, 20, 20}, nan, 15, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(region_contains(c.r, c.px, c.py), c.hit)
        << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h << " @ " << c.px << "," << c.py;
  }
}

struct Watch {
  testing::CommandHarness h;
  ClickThroughWatcher watcher{h.states.click_through, h.platform};

  Watch() {
    h.caller->visible = true;
    h.caller->ignores_cursor = true;
  }
  bool at(int x, int y) {
    h.platform.cursor = shell::PhysicalPosition{x, y};
    watcher.pass(h.shell);
    return watcher.interactive();
  }
};

TEST(ClickThrough, OnAMonitorScaledTo150PercentTheRegionCoversItsPhysicalPixels) {
  Watch w;
  w.h.caller->scale = 1.5;
  w.h.states.click_through.replace_rects({{100, 100, 50, 20}});
  const std::pair<std::pair<int, int>, bool> cases[] = {
      {{150, 150}, true},  {{225, 180}, true}, {{190, 165}, true},
      {{149, 150}, false}, {{226, 180}, false}, {{225, 181}, false},
  };
  for (const auto& [pos, inside] : cases) {
    EXPECT_EQ(w.at(pos.first, pos.second), inside) << pos.first << "," << pos.second;
    EXPECT_EQ(w.h.caller->ignores_cursor, !inside);
  }
}

TEST(ClickThrough, TheWindowOriginIsTakenOffTheCursor) {
  Watch w;
  w.h.caller->position = {1920, 0};
  w.h.states.click_through.replace_rects({{0, 0, 10, 10}, {100, 100, 10, 10}});
  EXPECT_TRUE(w.at(1925, 5));
  EXPECT_TRUE(w.at(2025, 105));
  EXPECT_FALSE(w.at(5, 5));
}

TEST(ClickThrough, WithNoRegionsAndNoLockTheVisibleOverlayNeverReceives) {
  Watch w;
  EXPECT_FALSE(w.at(0, 0));
  EXPECT_FALSE(w.at(500, 500));
  EXPECT_TRUE(w.h.shell.journal->empty());  // nothing to switch: it never changed its mind
}

TEST(ClickThrough, ThePointerLockKeepsItReceivingUntilReleasedOrHidden) {
  Watch w;
  ASSERT_TRUE(w.h.call("set_pointer_lock", R"({"locked": true})").ok());
  EXPECT_TRUE(w.at(900, 900));
  ASSERT_TRUE(w.h.call("set_pointer_lock", R"({"locked": false})").ok());
  EXPECT_FALSE(w.at(900, 900));
  ASSERT_TRUE(w.h.call("set_pointer_lock", R"({"locked": true})").ok());
  EXPECT_TRUE(w.at(900, 900));
  w.h.caller->visible = false;
  EXPECT_FALSE(w.at(900, 900));
  EXPECT_TRUE(w.h.caller->ignores_cursor);
}

TEST(ClickThrough, FailedQueriesCountAsOutside) {
  for (const char* query : {"is_visible", "outer_position", "scale_factor"}) {
    Watch w;
    w.h.states.click_through.replace_rects({{0, 0, 100, 100}});
    ASSERT_TRUE(w.at(10, 10)) << query;
    w.h.caller->failing[query] = "indisponível";
    EXPECT_FALSE(w.at(10, 10)) << query;
  }
  Watch w;
  w.h.states.click_through.replace_rects({{0, 0, 100, 100}});
  w.h.caller->scale = 0;
  EXPECT_FALSE(w.at(10, 10));
  w.h.caller->scale = 1;
  w.h.platform.cursor.reset();
  w.watcher.pass(w.h.shell);
  EXPECT_FALSE(w.watcher.interactive());
}

TEST(ClickThrough, ARefusedSwitchToReceivingFallsBackToClickThroughAndIsNotRetried) {
  Watch w;
  w.h.states.click_through.replace_rects({{0, 0, 100, 100}});
  w.h.caller->failing["set_ignore_cursor_events"] = "recusado";
  EXPECT_FALSE(w.at(10, 10));
  EXPECT_EQ(*w.h.shell.journal, (std::vector<std::string>{"overlay:set_ignore_cursor_events false",
                                                           "overlay:set_ignore_cursor_events true"}));
  w.h.shell.journal->clear();
  EXPECT_FALSE(w.at(20, 20));
  EXPECT_EQ(w.h.shell.journal->size(), 2u);  // the decision is still "receive": it tries once per pass
}

TEST(ClickThrough, CommandsStoreRegionsAndLockAndRefuseBadArgumentsUntouched) {
  testing::CommandHarness h;
  ASSERT_TRUE(h.call("set_interactive_rects", R"({"rects": [[1, 2, 3, 4]]})").ok());
  EXPECT_TRUE(h.states.click_through.any_rect([](const InteractiveRect& r) { return r.w == 3; }));
  ASSERT_TRUE(h.call("set_interactive_rects", R"({"rects": []})").ok());
  EXPECT_FALSE(h.states.click_through.any_rect([](const InteractiveRect&) { return true; }));

  const auto refused = h.call("set_pointer_lock", R"({"locked": "true"})");
  ASSERT_FALSE(refused.ok());
  EXPECT_FALSE(h.states.click_through.pointer_locked);

  EXPECT_EQ(h.call("toggle_click_through", R"({"enabled": false})").value(), "null");
  EXPECT_FALSE(h.caller->ignores_cursor);
  h.caller->failing["set_ignore_cursor_events"] = "recusado pelo shell";
  const auto failed = h.call("toggle_click_through", R"({"enabled": true})");
  ASSERT_FALSE(failed.ok());
  EXPECT_EQ(failed.error(), "recusado pelo shell");
}

}  // namespace
}  // namespace veloro::app
