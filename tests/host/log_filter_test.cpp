#include "log/filter.h"

#include <gtest/gtest.h>

namespace veloro::log {
namespace {

TEST(LogFilter, TheLongestMatchingTargetPrefixWins) {
  struct Case {
    const char* directives;
    const char* target;
    Level expected;
  };
  const Case cases[] = {
      {"", "veloro_desktop", Level::info},
      {"warn", "veloro_desktop", Level::warn},
      {"info,veloro_desktop::audio_bridge=warn", "veloro_desktop::audio_bridge", Level::warn},
      {"info,veloro_desktop::audio_bridge=warn", "veloro_desktop", Level::info},
      {"veloro_desktop=error,veloro_desktop::audio_bridge=debug", "veloro_desktop::audio_bridge", Level::debug},
      {"veloro_desktop=error", "veloro_desktop::shell", Level::error},
      {"veloro_desktop=error", "veloro_desktop_other", Level::info},
      {"audio_capture=off,trace", "audio_capture::platform::linux", Level::off},
      {"audio_capture", "audio_capture::capture", Level::trace},
      {"WARN", "x", Level::warn},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_filter(c.directives).level_for(c.target), c.expected) << c.directives << " / " << c.target;
  }
}

TEST(LogFilter, MalformedDirectivesAreSetAsideAndTheRestApplies) {
  const Filter filter = parse_filter("warn, veloro_desktop=loud ,=info,a b=info, audio_capture=error");
  EXPECT_EQ(filter.malformed, (std::vector<std::string>{"veloro_desktop=loud", "=info", "a b=info"}));
  EXPECT_EQ(filter.level_for("veloro_desktop"), Level::warn);
  EXPECT_EQ(filter.level_for("audio_capture::capture"), Level::error);
}

}  // namespace
}  // namespace veloro::log
