#include "shell/gtk/web_process_environment.h"

#include <X11/Xlib.h>
#include <glib.h>

#include <memory>
#include <string>

namespace veloro::shell::gtk {

bool compositing_manager_runs() {
  const std::unique_ptr<Display, decltype(&XCloseDisplay)> display(XOpenDisplay(nullptr), &XCloseDisplay);
  if (!display) return false;
  const std::string selection = "_NET_WM_CM_S" + std::to_string(DefaultScreen(display.get()));
  const Atom atom = XInternAtom(display.get(), selection.c_str(), False);
  return XGetSelectionOwner(display.get(), atom) != None;
}

void prepare_web_processes(bool software_rendering, bool composited) {
  if (!software_rendering) return;
  // Skia's GPU path on llvmpipe spends most of a frame in Mesa's shader
  // emulation, and a frame of our pages composited by a rasteriser thread
  // per core spends more waking them than drawing.
  g_setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", FALSE);
  g_setenv("LP_NUM_THREADS", "1", FALSE);
  // On a screen without a compositing manager, frames that GTK draws into the
  // transparent overlay with OpenGL on llvmpipe come out black, panels and
  // all. Without OpenGL WebKit hands them over in shared memory and cairo
  // copies them, which also costs a fraction of a round's frames drawn over
  // the whole monitor.
  if (!composited) g_setenv("GDK_GL", "disable", FALSE);
}

}  // namespace veloro::shell::gtk
