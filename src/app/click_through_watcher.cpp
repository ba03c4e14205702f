#include "app/click_through_watcher.h"

#include "app/click_through_switch.h"

#include <condition_variable>
#include <mutex>
#include <string>
#include <system_error>

namespace veloro::app {

bool region_contains(const InteractiveRect& r, double px, double py) {
  return r.x <= px && px <= r.x + r.w && r.y <= py && py <= r.y + r.h;
}

bool ClickThroughWatcher::desired(const shell::Window& overlay) const {
  const auto visible = overlay.is_visible();
  if (!visible || !visible.value()) return false;
  if (state_.pointer_locked) return true;
  const auto cursor = platform_.cursor_position();
  const auto origin = overlay.outer_position();
  const auto scale = overlay.scale_factor();
  if (!cursor || !origin || !scale || !(scale.value() > 0)) return false;
  const double px = (cursor->x - origin.value().x) / scale.value();
  const double py = (cursor->y - origin.value().y) / scale.value();
  return state_.any_rect([&](const InteractiveRect& r) { return region_contains(r, px, py); });
}

void ClickThroughWatcher::pass(shell::Shell& shell) {
  const auto overlay = shell.window("overlay");
  if (!overlay) return;
  const bool want = desired(*overlay);
  if (want == interactive_) return;
  interactive_ = set_click_through(*overlay, !want) ? want : false;
}

Status ClickThroughWatcher::start(shell::Shell& shell) {
  stop();  // a watcher started again replaces its thread
  try {
    {
      std::lock_guard lock(stop_mutex_);
      stopping_ = false;
    }
    thread_ = std::thread([this, &shell] {
      std::unique_lock lock(stop_mutex_);
      while (!stop_requested_.wait_for(lock, period, [this] { return stopping_; })) {
        lock.unlock();
        pass(shell);
        lock.lock();
      }
    });
  } catch (const std::system_error& e) {
    return fail(std::string("falha ao criar a thread do click-through: ") + e.what());
  }
  return {};
}

void ClickThroughWatcher::stop() {
  {
    std::lock_guard lock(stop_mutex_);
    stopping_ = true;
  }
  stop_requested_.notify_all();
  if (thread_.joinable()) thread_.join();
}

}  // namespace veloro::app
