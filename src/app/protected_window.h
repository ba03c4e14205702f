// Showing a window that must stay out of captures: it is built hidden, kept
// out of captures, and only then shown, so that no frame of it reaches a
// screen being shared.
#pragma once

#include "app/stealth_state.h"
#include "platform/platform.h"
#include "result.h"
#include "shell/shell.h"

#include <optional>

namespace veloro::app {

// What becomes of a window whose exclusion could not even be attempted (its
// native handle could not be had). The payment page stays hidden and the
// command fails: the overlay page then opens the address in the browser with
// its own warning. The application's own pages are shown all the same; the
// warn record tells.
enum class IfNotExcluded { stay_hidden, show };

// Excludes the hidden `window` from capture, logs what that did (as
// log_stealth_outcome), then shows and focuses it; a refused focus is ignored.
// Answers the shell's refusal to show, the exclusion's failure when it stays
// hidden, or else the shown window's state: absent when exclusion failed and
// the window was shown anyway.
Result<std::optional<StealthState>> show_protected(platform::Platform& platform, shell::Window& window,
                                                   IfNotExcluded if_not_excluded);

}  // namespace veloro::app
