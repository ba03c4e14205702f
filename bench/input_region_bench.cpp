// How long a new input region of the overlay takes to reach the X server:
// from the call on the window to the server's notice that the window's input
// shape changed, read on a second connection, against one plain round trip
// on that connection. The window is the host's own GTK window, and its main
// loop runs as in the host; the benchmarks run on a thread beside it.
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/main_thread.h"

#include <X11/Xlib.h>
#include <X11/extensions/shape.h>
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <thread>

namespace {

using namespace veloro;

using DisplayRef = std::unique_ptr<Display, int (*)(Display*)>;

struct Probe {
  DisplayRef display{XOpenDisplay(nullptr), XCloseDisplay};
  int shape_event = 0;
  int shape_error = 0;

  explicit Probe(Window window) {
    XShapeQueryExtension(display.get(), &shape_event, &shape_error);
    XShapeSelectInput(display.get(), window, ShapeNotifyMask);
    XSync(display.get(), False);
  }

  void wait_for_input_shape() {
    XEvent event;
    while (true) {
      XNextEvent(display.get(), &event);
      if (event.type == shape_event + ShapeNotify && reinterpret_cast<XShapeEvent&>(event).kind == ShapeInput) return;
    }
  }
};

}  // namespace

int main(int argc, char** argv) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) {
    std::fputs("sem display X11\n", stderr);
    return 1;
  }
  shell::gtk::adopt_main_thread();
  benchmark::Initialize(&argc, argv);

  shell::WindowOptions options;
  options.label = "overlay";
  options.inner_size = {1280, 800};
  options.transparent = true;
  options.decorations = false;
  options.resizable = false;
  auto* view = WEBKIT_WEB_VIEW(webkit_web_view_new());
  const auto window = std::make_shared<shell::gtk::GtkShellWindow>(options, view, [] {});
  Probe probe(static_cast<Window>(window->native_handle().value()));

  benchmark::RegisterBenchmark("BM_XRoundTripBaseline", [&](benchmark::State& state) {
    for (auto _ : state) XSync(probe.display.get(), False);
  })->UseRealTime();

  benchmark::RegisterBenchmark("BM_InputRegionReachesServer", [&](benchmark::State& state) {
    // Two panels that trade places, as a drag moves them.
    const shell::PhysicalRect regions[2][2] = {{{900, 20, 372, 500}, {400, 20, 560, 80}},
                                               {{880, 40, 372, 500}, {420, 20, 560, 80}}};
    int turn = 0;
    for (auto _ : state) {
      if (!window->set_input_region(regions[turn ^= 1])) state.SkipWithError("a região foi recusada");
      probe.wait_for_input_shape();
    }
  })->UseRealTime();

  std::thread runner([] {
    benchmark::RunSpecifiedBenchmarks();
    shell::gtk::post_to_main([] { gtk_main_quit(); });
  });
  gtk_main();
  runner.join();
  benchmark::Shutdown();
  return 0;
}
