#pragma once

#include "platform/platform.h"

#include <string>
#include <vector>

namespace veloro::testing {

// A platform whose answers are the test's.
class FakePlatform final : public platform::Platform {
 public:
  platform::CaptureExclusion exclude_from_capture(shell::NativeHandle) override {
    exclusion_calls.push_back(true);
    return exclusion;
  }

  void allow_capture(shell::NativeHandle) override { exclusion_calls.push_back(false); }

  platform::ClickThroughMethod click_through_method() override { return click_through; }

  std::optional<shell::PhysicalPosition> cursor_position() override { return cursor; }

  Status start_voice_typing() override {
    ++voice_typing_starts;
    if (voice_typing_failure) return fail(*voice_typing_failure);
    return {};
  }

  bool has_voice_typing() override { return voice_typing; }

  bool renders_in_software() override { return software_rendering; }

  Status open_url(const std::string& url) override {
    opened.push_back(url);
    if (open_failure) return fail(*open_failure);
    return {};
  }

  platform::CaptureExclusion exclusion = platform::CaptureExclusion::unsupported;
  std::vector<bool> exclusion_calls;  // true: exclude, false: allow again
  platform::ClickThroughMethod click_through = platform::ClickThroughMethod::pointer_watcher;
  std::optional<shell::PhysicalPosition> cursor;
  int voice_typing_starts = 0;
  std::optional<std::string> voice_typing_failure;
  bool voice_typing = true;
  bool software_rendering = false;
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
};

}  // namespace veloro::testing
