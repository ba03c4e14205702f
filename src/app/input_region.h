// Click-through by input region: the overlay takes the pointer exactly over
// the regions its page reports (the whole window under a pointer lock), and
// the windowing system lets every other click through on its own.
#pragma once

#include "app/states.h"
#include "shell/shell.h"

#include <span>
#include <vector>

namespace veloro::app {

// Far past any screen, and small enough that a width in device pixels stays
// an int.
constexpr double device_pixel_limit = 1 << 28;

// The device pixels of the regions at this scale factor: the same pixels the
// watcher's hit test accepts, edges included. Regions that cannot contain a
// point (empty, negative or not-a-number sizes) are left out.
std::vector<shell::PhysicalRect> device_rects(std::span<const InteractiveRect> rects, double scale);

// Gives the overlay the input region the state calls for. A window whose
// scale factor cannot be read lets every click through.
Status apply_input_region(shell::Window& overlay, const ClickThroughState& state);

}  // namespace veloro::app
