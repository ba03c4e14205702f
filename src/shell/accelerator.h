#pragma once

#include "result.h"

#include <string>
#include <string_view>

namespace veloro::shell {

// Turns a page's accelerator ("CommandOrControl+Shift+Space") into the GTK
// form the key grabber understands ("<Control><Shift>space").
Result<std::string> to_gtk_accelerator(std::string_view accelerator);

}  // namespace veloro::shell
