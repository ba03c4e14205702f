#include "command_harness.h"
#include "platform/linux/render_devices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace veloro::platform {
namespace {

const std::string kSoftware = "EGL_MESA_device_software";
const std::string kGraphicsCard = "EGL_EXT_device_drm EGL_EXT_device_drm_render_node";

TEST(SoftwareRendering, OnlyWhenEveryDeviceIsTheSoftwareRasteriser) {
  struct Case {
    std::vector<std::string> devices;
    bool forced;
    bool software;
  };
  const std::vector<Case> cases = {
      {{kSoftware}, false, true},
      {{kGraphicsCard, kSoftware}, false, false},
      {{kSoftware + "_extra " + kGraphicsCard}, false, false},  // whole words only
      {{}, false, false},                                        // nothing listed tells nothing
      {{kGraphicsCard}, true, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(only_software_rendering(c.devices, c.forced), c.software)
        << ::testing::PrintToString(c.devices) << " forced " << c.forced;
  }
}

TEST(SoftwareRendering, ForcedAsMesaReadsItsVariable) {
  const std::vector<std::pair<std::optional<std::string>, bool>> cases = {
      {std::nullopt, false}, {"1", true}, {"TRUE", true}, {"yes", true}, {"0", false}, {"false", false}, {"", false},
  };
  for (const auto& [value, forced] : cases) {
    if (value) {
      setenv("LIBGL_ALWAYS_SOFTWARE", value->c_str(), 1);
    } else {
      unsetenv("LIBGL_ALWAYS_SOFTWARE");
    }
    EXPECT_EQ(software_rendering_forced(), forced) << value.value_or("(unset)");
  }
  unsetenv("LIBGL_ALWAYS_SOFTWARE");
}

// The machines CI runs on have no graphics device at all; there the system's
// own list must say so.
TEST(SoftwareRendering, AMachineWithoutRenderNodesListsOnlyTheSoftwareRasteriser) {
  std::error_code error;
  if (std::filesystem::exists("/dev/dri", error)) GTEST_SKIP() << "this machine has a graphics device";
  const auto devices = rendering_device_extensions();
  ASSERT_FALSE(devices.empty());
  EXPECT_TRUE(only_software_rendering(devices, false));
}

TEST(SoftwareRendering, TheCommandAnswersThePlatform) {
  for (const bool software : {true, false}) {
    testing::CommandHarness h;
    h.platform.software_rendering = software;
    EXPECT_EQ(h.call("is_software_rendering").value(), software ? "true" : "false");
  }
}

// The page's CSS pixels become the device pixels they cover, outward; a
// rectangle that covers none, or lies past any screen, is refused.
TEST(ViewBounds, TheCommandGivesTheWindowTheDevicePixelsThePageCovers) {
  struct Case {
    std::string args;
    std::string answer;
    std::optional<shell::PhysicalRect> bounds;
  };
  const std::vector<Case> cases = {
      {R"({"bounds": {"x": 10.5, "y": 20.25, "w": 100, "h": 50}})", "null", shell::PhysicalRect{21, 40, 200, 101}},
      {R"({"bounds": [-30, 0, 40, 10]})", "null", shell::PhysicalRect{-60, 0, 80, 20}},
      {R"({"bounds": [0, 0, 0, 10]})", "!limites de vista vazios", std::nullopt},
      {R"({"bounds": [0, 0, 10, -5]})", "!limites de vista vazios", std::nullopt},
      {R"({"bounds": [1e300, 0, 10, 10]})", "!limites de vista fora da tela", std::nullopt},
  };
  for (const auto& c : cases) {
    testing::CommandHarness h;
    h.caller->scale = 2;
    const auto answer = h.call("set_view_bounds", c.args);
    const std::string got = answer ? answer.value() : "!" + answer.error();
    EXPECT_TRUE(got.starts_with(c.answer)) << c.args << ": " << got;
    EXPECT_EQ(h.caller->view_bounds, c.bounds) << c.args;
  }
}

TEST(ViewBounds, AWindowThatRefusesKeepsItsWholeViewAndSaysWhy) {
  testing::CommandHarness h;
  h.caller->failing["set_view_bounds"] = "só numa janela transparente";
  const auto answer = h.call("set_view_bounds", R"({"bounds": [0, 0, 10, 10]})");
  ASSERT_FALSE(answer);
  EXPECT_EQ(answer.error(), "só numa janela transparente");
  EXPECT_FALSE(h.caller->view_bounds);
}

}  // namespace
}  // namespace veloro::platform
