#include "app/input_region.h"
#include "command_harness.h"

#include <gtest/gtest.h>

#include <limits>

namespace veloro::app {
namespace {

using shell::PhysicalRect;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

TEST(InputRegion, CoversThePixelsTheHitTestAccepts) {
  struct Case {
    InteractiveRect r;
    double scale;
    std::vector<PhysicalRect> want;
  };
  const Case cases[] = {
      // 150 %: (100, 100, 50, 20) matches the cursor from (150, 150) to (225, 180), both included.
      {{100, 100, 50, 20}, 1.5, {{150, 150, 76, 31}}},
      {{10, 20, 30, 40}, 1, {{10, 20, 31, 41}}},
      // Fractional edges: only whole pixels inside the region.
      {{10.5, 20.2, 9, 9.6}, 1, {{11, 21, 9, 9}}},
      {{10, 10, 0, 0}, 2, {{20, 20, 1, 1}}},  // one point, as the hit test has it
      {{10, 10, -5, 20}, 1, {}},
      {{10, 10, 20, -5}, 1, {}},
      {{nan, 10, 20, 20}, 1, {}},
      {{10, 10, nan, 20}, 1, {}},
      {{-inf, 10, inf, 20}, 1, {}},  // its right edge is not a number
      {{10.2, 10, 0.5, 20}, 1, {}},  // holds no whole pixel
  };
  for (const auto& c : cases) {
    const InteractiveRect one[] = {c.r};
    EXPECT_EQ(device_rects(one, c.scale), c.want) << c.r.x << "," << c.r.y << "," << c.r.w << "," << c.r.h;
  }
  const InteractiveRect huge[] = {{-1e300, 0, 2e300, 1e300}};
  const auto clamped = device_rects(huge, 1);
  ASSERT_EQ(clamped.size(), 1u);
  EXPECT_GT(clamped[0].width, 0);
  EXPECT_GT(clamped[0].height, 0);
}

struct RegionHarness : testing::CommandHarness {
  RegionHarness() { platform.click_through = platform::ClickThroughMethod::input_region; }
};

TEST(InputRegion, TheOverlayFollowsRegionsAndLockAsTheCommandsArrive) {
  RegionHarness h;
  h.caller->scale = 2;
  h.caller->ignores_cursor = true;
  ASSERT_EQ(h.call("set_interactive_rects", R"({"rects": [{"x": 10, "y": 10, "w": 5, "h": 5},
                                                            {"x": 100, "y": 0, "w": 20, "h": -1}]})")
                .value(),
            "null");
  EXPECT_EQ(h.caller->input_region, (std::vector<PhysicalRect>{{20, 20, 11, 11}}));

  // Under the lock the whole window takes the pointer; released, the regions again.
  ASSERT_EQ(h.call("set_pointer_lock", R"({"locked": true})").value(), "null");
  EXPECT_FALSE(h.caller->input_region);
  EXPECT_FALSE(h.caller->ignores_cursor);
  // The regions a drag moves still reach the window first: without a
  // compositing manager they are what shows of it.
  h.shell.journal->clear();
  ASSERT_TRUE(h.call("set_interactive_rects", R"({"rects": [{"x": 40, "y": 10, "w": 5, "h": 5}]})").ok());
  EXPECT_EQ(*h.shell.journal, (std::vector<std::string>{"overlay:set_input_region 11x11+80+20",
                                                         "overlay:set_ignore_cursor_events false"}));
  ASSERT_TRUE(h.call("set_interactive_rects", R"({"rects": []})").ok());
  EXPECT_FALSE(h.caller->input_region);
  ASSERT_TRUE(h.call("set_pointer_lock", R"({"locked": false})").ok());
  EXPECT_EQ(h.caller->input_region, std::vector<PhysicalRect>{});
}

TEST(InputRegion, AFailureLetsClicksThroughAndTheAnswerStaysNull) {
  RegionHarness h;
  h.caller->failing["scale_factor"] = "sem escala";
  EXPECT_EQ(h.call("set_interactive_rects", R"({"rects": [[1, 2, 3, 4]]})").value(), "null");
  EXPECT_TRUE(h.caller->ignores_cursor);
  EXPECT_FALSE(h.caller->input_region);

  h.caller->failing = {{"set_input_region", "recusado"}};
  EXPECT_EQ(h.call("set_interactive_rects", R"({"rects": [[1, 2, 3, 4]]})").value(), "null");
}

TEST(InputRegion, APlatformWithTheWatcherLeavesTheWindowToIt) {
  testing::CommandHarness h;
  ASSERT_TRUE(h.call("set_interactive_rects", R"({"rects": [[1, 2, 3, 4]]})").ok());
  ASSERT_TRUE(h.call("set_pointer_lock", R"({"locked": true})").ok());
  EXPECT_TRUE(h.shell.journal->empty());
}

}  // namespace
}  // namespace veloro::app
