#pragma once

#include <string_view>

namespace veloro::app {

// Where this build loads its pages from: the embedded bundle, or the
// development server of a VELORO_DEV_SERVER build.
std::string_view page_origin();

}  // namespace veloro::app
