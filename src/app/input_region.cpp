#include "app/input_region.h"

#include <algorithm>
#include <cmath>

namespace veloro::app {
namespace {

int clamped(double v) { return static_cast<int>(std::clamp(v, -device_pixel_limit, device_pixel_limit)); }

}  // namespace

std::vector<shell::PhysicalRect> device_rects(std::span<const InteractiveRect> rects, double scale) {
  std::vector<shell::PhysicalRect> out;
  out.reserve(rects.size());
  for (const auto& r : rects) {
    const double edges[] = {std::ceil(r.x * scale), std::ceil(r.y * scale), std::floor((r.x + r.w) * scale),
                            std::floor((r.y + r.h) * scale)};
    // Written so that a not-a-number edge or size leaves the region out too.
    if (!(r.w >= 0) || !(r.h >= 0) || std::ranges::any_of(edges, [](double e) { return std::isnan(e); })) continue;
    const int left = clamped(edges[0]);
    const int top = clamped(edges[1]);
    const int right = clamped(edges[2]);
    const int bottom = clamped(edges[3]);
    if (right < left || bottom < top) continue;
    out.push_back({left, top, right - left + 1, bottom - top + 1});
  }
  return out;
}

// While locked the regions still go to the window first: on a screen without
// a compositing manager they are all of it that shows, and a dragged panel
// must show where it goes.
Status apply_input_region(shell::Window& overlay, const ClickThroughState& state) {
  const auto scale = overlay.scale_factor();
  if (!scale || !(scale.value() > 0)) {
    return overlay.set_ignore_cursor_events(!state.pointer_locked);
  }
  const auto rects = state.rects();
  const auto region = device_rects(rects, scale.value());
  if (auto s = overlay.set_input_region(region); !s || !state.pointer_locked) return s;
  return overlay.set_ignore_cursor_events(false);
}

}  // namespace veloro::app
