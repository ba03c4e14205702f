#pragma once

#include "result.h"

#include <cstddef>
#include <string_view>

namespace veloro::shell {

// A label names a window in the window manager and in every log line about
// it; the longest the application makes is a group's, "grupo-" and an id.
inline constexpr std::size_t max_label_bytes = 128;

// Window labels allow letters, digits, "-", "/", ":" and "_" only, up to
// max_label_bytes.
Status check_label(std::string_view label);

}  // namespace veloro::shell
