#include "app/boot.h"

#include "app/stealth.h"
#include "log_targets.h"

#include <string>
#include <utility>

namespace veloro::app {
namespace {

Status stretch_over_monitor(shell::Window& overlay) {
  const auto monitor = overlay.current_monitor();
  if (!monitor) return fail(monitor.error());
  if (!monitor.value()) return {};
  if (auto s = overlay.set_position(monitor.value()->position); !s) return s;
  return overlay.set_size(monitor.value()->size);
}

Status make_sheet(shell::Window& overlay) {
  for (const auto& step : {&shell::Window::set_always_on_top, &shell::Window::set_skip_taskbar}) {
    if (auto s = (overlay.*step)(true); !s) return s;
  }
  for (const auto& step : {&shell::Window::set_decorations, &shell::Window::set_resizable}) {
    if (auto s = (overlay.*step)(false); !s) return s;
  }
  // A shadow on a transparent full-screen sheet is only cosmetic.
  (void)overlay.set_shadow(false);
  if (auto s = stretch_over_monitor(overlay); !s) return s;
  return overlay.set_ignore_cursor_events(true);
}

}  // namespace

Status prepare_at_boot(shell::Shell& shell, States& states, platform::Platform& platform,
                       ClickThroughWatcher& watcher) {
  const auto overlay = shell.window("overlay");
  if (!overlay) return fail("a janela 'overlay' deveria existir, pois a configuração a define");
  if (auto s = make_sheet(*overlay); !s) return s;
  if (platform.click_through_method() == platform::ClickThroughMethod::pointer_watcher) {
    if (auto s = watcher.start(shell); !s) return s;
  }

  const auto state = apply_stealth(platform, *overlay, true);
  if (!state) return fail(state.error());
  states.stealth.replace(state.value());
  log_stealth_outcome("overlay", state);
  if (auto s = shell.emit("stealth-ready", nlohmann::json(std::string(to_string(state.value()))).dump()); !s) return s;

  if (const auto grupos = shell.window("grupos")) {
    log_stealth_outcome("grupos", apply_stealth(platform, *grupos, true));
    host_log().info("janela 'grupos' preparada (oculta no boot)");
  }
  if (const auto login = shell.window("login")) {
    log_stealth_outcome("login", apply_stealth(platform, *login, true));
  }
  return {};
}

}  // namespace veloro::app
