// The product's icon on every window the shell builds.
#pragma once

namespace veloro::shell::gtk {

// Once, after GTK is up and before any window exists: every window then
// carries the icon at each size built into the executable.
void set_default_window_icons();

}  // namespace veloro::shell::gtk
