// Switching a whole window between taking the pointer and letting it through.
#pragma once

#include "result.h"
#include "shell/shell.h"

namespace veloro::app {

// Sets whether the window lets the pointer through. A refused switch to
// receiving is followed by one attempt to let it through again, so a
// half-done switch never leaves the sheet catching clicks.
Status set_click_through(shell::Window& window, bool ignore);

}  // namespace veloro::app
