#pragma once

#include "platform/platform.h"

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

namespace veloro::testing {

// A platform whose display affinities are accepted or refused as the test says.
class FakePlatform final : public platform::Platform {
 public:
  bool set_display_affinity(shell::NativeHandle, platform::DisplayAffinity affinity) override {
    affinity_calls.push_back(affinity);
    return accepted.contains(affinity);
  }

  platform::ClickThroughMethod click_through_method() override { return click_through; }

  std::optional<shell::PhysicalPosition> cursor_position() override { return cursor; }

  // Like the real ones, stops at the first record the system refuses.
  std::size_t send_keys(std::span<const platform::KeyRecord> records) override {
    std::size_t sent = 0;
    for (const auto& record : records) {
      if (std::find(refused_keys.begin(), refused_keys.end(), record) != refused_keys.end()) break;
      keys.push_back(record);
      ++sent;
    }
    return sent;
  }

  bool has_voice_typing() override { return voice_typing; }

  bool renders_in_software() override { return software_rendering; }

  Status open_url(const std::string& url) override {
    opened.push_back(url);
    if (open_failure) return fail(*open_failure);
    return {};
  }

  std::set<platform::DisplayAffinity> accepted;
  std::vector<platform::DisplayAffinity> affinity_calls;
  platform::ClickThroughMethod click_through = platform::ClickThroughMethod::pointer_watcher;
  std::optional<shell::PhysicalPosition> cursor;
  std::vector<platform::KeyRecord> keys;  // what the system accepted, in order
  std::vector<platform::KeyRecord> refused_keys;
  bool voice_typing = true;
  bool software_rendering = false;
  std::vector<std::string> opened;
  std::optional<std::string> open_failure;
};

}  // namespace veloro::testing
