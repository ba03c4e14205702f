// How WebKit's web processes draw our pages, set where the host starts.
#pragma once

namespace veloro::shell::gtk {

// The web processes inherit the host's environment. Where the machine draws
// on its processor alone, they paint with Skia's CPU rasteriser instead of
// emulating a GPU on Mesa's software one, and Mesa's software rasteriser
// composites on a single thread. Variables the user set are left alone. Runs
// before the host starts any thread: setting the environment is not safe
// beside one that reads it.
void prepare_web_processes(bool software_rendering);

}  // namespace veloro::shell::gtk
