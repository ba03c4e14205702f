// The desktop webview shell on GTK 3 + WebKitGTK 4.1 under X11.
#pragma once

#include "shell/config.h"
#include "shell/shell.h"

namespace veloro::shell::gtk {

// Creates the configured windows, runs `boot` once on the main thread, then
// runs the event loop until the last window has been closed. `at_exit` runs
// after the loop, while the shell still exists. Fails with the text of what
// stopped start-up.
Status run(const Config& config, CommandHandler handler, const BootStep& boot, const std::function<void()>& at_exit);

}  // namespace veloro::shell::gtk
