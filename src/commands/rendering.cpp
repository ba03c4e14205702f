#include "commands/rendering.h"

#include "app/input_region.h"

#include <cmath>

namespace veloro::commands {
namespace {

// Outward, so that no device pixel the page draws on is left out.
Result<shell::PhysicalRect> device_bounds(const app::InteractiveRect& r, double scale) {
  const double edges[] = {std::floor(r.x * scale), std::floor(r.y * scale), std::ceil((r.x + r.w) * scale),
                          std::ceil((r.y + r.h) * scale)};
  for (const double e : edges) {
    if (!(std::abs(e) < app::device_pixel_limit)) return fail("limites de vista fora da tela: " + std::to_string(e));
  }
  const int left = static_cast<int>(edges[0]);
  const int top = static_cast<int>(edges[1]);
  const int right = static_cast<int>(edges[2]);
  const int bottom = static_cast<int>(edges[3]);
  if (right <= left || bottom <= top) return fail("limites de vista vazios");
  return shell::PhysicalRect{left, top, right - left, bottom - top};
}

}  // namespace

app::CommandResult is_software_rendering(app::CommandContext& ctx, const app::Args&) {
  return nlohmann::ordered_json(ctx.platform.renders_in_software());
}

app::CommandResult set_view_bounds(app::CommandContext& ctx, const app::Args& args) {
  const auto bounds = args.get<app::InteractiveRect>("bounds");
  const auto scale = ctx.caller->scale_factor();
  if (!scale) return fail(scale.error());
  const auto device = device_bounds(bounds, scale.value());
  if (!device) return fail(device.error());
  if (auto s = ctx.caller->set_view_bounds(device.value()); !s) return fail(s.error());
  return nlohmann::ordered_json(nullptr);
}

}  // namespace veloro::commands
