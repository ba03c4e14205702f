// The boot-time preparation: turns `overlay` into a click-through sheet over
// the whole monitor (starting the watcher where the platform polls the
// pointer), applies capture exclusion to the start-up windows and announces
// the overlay's state to the pages.
#pragma once

#include "app/click_through_watcher.h"
#include "app/states.h"
#include "platform/platform.h"
#include "shell/shell.h"

namespace veloro::app {

Status prepare_at_boot(shell::Shell& shell, States& states, platform::Platform& platform,
                       ClickThroughWatcher& watcher);

}  // namespace veloro::app
