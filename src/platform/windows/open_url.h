// Opening an address in the user's default browser.
#pragma once

#include "result.h"

#include <string>

namespace veloro::platform::windows {

// Hands the address to the shell's handler for its scheme without waiting for
// the browser. Fails with the system's text.
Status open_with_default_handler(const std::string& url);

}  // namespace veloro::platform::windows
