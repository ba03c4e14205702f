#pragma once

#include "result.h"

#include <string>

namespace veloro::platform {

// Opens the address with the desktop's default handler (GIO), as one
// argument and never through a shell; does not wait for the browser.
Status open_with_default_handler(const std::string& url);

}  // namespace veloro::platform
