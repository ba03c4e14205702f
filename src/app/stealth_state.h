#pragma once

#include <string_view>

namespace veloro::app {

// A window's capture-exclusion outcome, sent to pages as a JSON string.
enum class StealthState { excluded, degraded, unsupported };

constexpr std::string_view to_string(StealthState s) {
  switch (s) {
    case StealthState::excluded: return "excluded";
    case StealthState::degraded: return "degraded";
    case StealthState::unsupported: return "unsupported";
  }
  return "unsupported";
}

}  // namespace veloro::app
