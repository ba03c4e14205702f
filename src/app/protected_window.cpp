#include "app/protected_window.h"

#include "app/stealth.h"

namespace veloro::app {

Result<std::optional<StealthState>> show_protected(platform::Platform& platform, shell::Window& window,
                                                   IfNotExcluded if_not_excluded) {
  const auto state = apply_stealth(platform, window, true);
  log_stealth_outcome(window.label(), state);
  if (!state && if_not_excluded == IfNotExcluded::stay_hidden) return fail(state.error());
  if (auto s = window.show(); !s) return fail(s.error());
  (void)window.set_focus();
  if (!state) return std::optional<StealthState>{};
  return std::optional{state.value()};
}

}  // namespace veloro::app
