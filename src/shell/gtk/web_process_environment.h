// How WebKit's processes draw our pages, set where the host starts.
#pragma once

namespace veloro::shell::gtk {

// Whether a compositing manager holds the default X screen, asked before GTK
// opens the display. No display answers no.
bool compositing_manager_runs();

// The web processes inherit the host's environment. Where the machine draws
// on its processor alone, they paint with Skia's CPU rasteriser instead of
// emulating a GPU on Mesa's software one, and Mesa's software rasteriser
// composites on a single thread; without a compositing manager as well, GTK
// in the host draws without OpenGL. Variables the user set are left alone.
// Runs before the host starts any thread or opens the display: setting the
// environment is not safe beside one that reads it, and GTK reads its own
// when it opens the display.
void prepare_web_processes(bool software_rendering, bool composited);

}  // namespace veloro::shell::gtk
