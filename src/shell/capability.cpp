#include "shell/capability.h"

#include <algorithm>
#include <array>

namespace veloro::shell {
namespace {

// What "core:default" grants: queries of every core area plus event
// subscription and emission. Window changes must be granted one by one.
constexpr std::array<std::string_view, 2> core_default = {
    permission::event_listen,
    permission::event_unlisten,
};

bool matches(std::string_view pattern, std::string_view label) {
  if (pattern.ends_with('*')) return label.starts_with(pattern.substr(0, pattern.size() - 1));
  return pattern == label;
}

}  // namespace

bool Capability::covers(std::string_view label) const {
  return std::any_of(windows.begin(), windows.end(), [&](const std::string& p) { return matches(p, label); });
}

bool Capability::allows(std::string_view wanted) const {
  return std::any_of(permissions.begin(), permissions.end(), [&](const std::string& p) {
    if (p == wanted) return true;
    return p == "core:default" &&
           std::find(core_default.begin(), core_default.end(), wanted) != core_default.end();
  });
}

}  // namespace veloro::shell
