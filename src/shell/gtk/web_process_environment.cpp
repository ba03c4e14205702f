#include "shell/gtk/web_process_environment.h"

#include <glib.h>

namespace veloro::shell::gtk {

void prepare_web_processes(bool software_rendering) {
  if (!software_rendering) return;
  // Skia's GPU path on llvmpipe spends most of a frame in Mesa's shader
  // emulation, and a frame of our pages composited by a rasteriser thread
  // per core spends more waking them than drawing.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  g_setenv("LP_NUM_THREADS", "1", FALSE);
}

}  // namespace veloro::shell::gtk
