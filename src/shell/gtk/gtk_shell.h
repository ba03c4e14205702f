// The desktop webview shell on GTK 3 + WebKitGTK 4.1 under X11.
#pragma once

#include "shell/config.h"
#include "shell/shell.h"

namespace veloro::shell::gtk {

// Creates the configured windows, runs `boot` once on the main thread, then
// runs the event loop until the last window has been closed. Fails with the
// text of what stopped start-up.
Status run(const Config& config, CommandHandler handler, const BootStep& boot);

}  // namespace veloro::shell::gtk
