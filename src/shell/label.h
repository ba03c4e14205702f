#pragma once

#include "result.h"

#include <string_view>

namespace veloro::shell {

// Window labels allow letters, digits, "-", "/", ":" and "_" only.
Status check_label(std::string_view label);

}  // namespace veloro::shell
