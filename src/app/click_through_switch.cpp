#include "app/click_through_switch.h"

namespace veloro::app {

Status set_click_through(shell::Window& window, bool ignore) {
  Status outcome = window.set_ignore_cursor_events(ignore);
  if (!outcome && !ignore) (void)window.set_ignore_cursor_events(true);
  return outcome;
}

}  // namespace veloro::app
