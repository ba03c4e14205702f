#pragma once

#include "platform/platform.h"

#include <set>
#include <vector>

namespace veloro::testing {

// A platform whose display affinities are accepted or refused as the test says.
class FakePlatform final : public platform::Platform {
 public:
  bool set_display_affinity(shell::NativeHandle, platform::DisplayAffinity affinity) override {
    affinity_calls.push_back(affinity);
    return accepted.contains(affinity);
  }

  std::set<platform::DisplayAffinity> accepted;
  std::vector<platform::DisplayAffinity> affinity_calls;
};

}  // namespace veloro::testing
