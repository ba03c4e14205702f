// The built-in configuration handed to the shell: identity, the three
// start-up windows, the content security policy and the capability.
#pragma once

#include "shell/config.h"

namespace veloro::app {

shell::Config build_config();

// The groups list's window as start-up builds it (hidden).
shell::WindowOptions grupos_window();

// Builds the configuration on a start-up thread with an 8 MiB stack and
// waits for it. Stops the process (status 101) if that thread cannot run.
shell::Config build_config_on_startup_thread();

}  // namespace veloro::app
