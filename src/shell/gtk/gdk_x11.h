#pragma once

// GDK's X11 API. Xlib defines Status as a macro, which would rename the
// host's own Status type in every file after it.
#include <gdk/gdkx.h>
#undef Status
