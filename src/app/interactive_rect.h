#pragma once

namespace veloro::app {

// One region of the overlay page that receives the pointer, in the page's
// CSS pixels relative to the overlay window.
struct InteractiveRect {
  double x = 0;
  double y = 0;
  double w = 0;
  double h = 0;
};

}  // namespace veloro::app
