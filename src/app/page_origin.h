#pragma once

#include <string_view>

namespace veloro::app {

// Where this build loads its pages from: the embedded bundle, or the
// development server of a VELORO_DEV_SERVER build.
std::string_view page_origin();

// Whether this build's pages may connect to servers on the local machine:
// a development build, and the host that serves the end-to-end tests' own
// bundle (VELORO_LOCAL_CONNECTIONS), whose pages report to the test there.
bool local_connections();

}  // namespace veloro::app
