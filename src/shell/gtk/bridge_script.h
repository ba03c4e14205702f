#pragma once

#include <string>
#include <string_view>

namespace veloro::shell::gtk {

// The script injected at document start into the pages of capability
// windows: it defines window.__veloroShell for pages of `app_origin` only.
std::string bridge_script(std::string_view label, std::string_view app_origin);

// The script that hands an event to a page: `payload` is JSON text.
std::string event_delivery_script(std::string_view event, std::string_view payload);

// The script that tells a page one of its shortcuts fired.
std::string shortcut_delivery_script(std::string_view accelerator, std::string_view state);

}  // namespace veloro::shell::gtk
