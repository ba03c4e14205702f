// Which windows may reach the shell from their pages, and with which
// operations. A window outside the capability can call nothing.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace veloro::shell {

// Operations a page can ask of the shell through the bridge.
namespace permission {
inline constexpr std::string_view event_listen = "core:event:listen";
inline constexpr std::string_view event_unlisten = "core:event:unlisten";
inline constexpr std::string_view window_show = "core:window:show";
inline constexpr std::string_view window_hide = "core:window:hide";
inline constexpr std::string_view window_minimize = "core:window:minimize";
inline constexpr std::string_view window_close = "core:window:close";
inline constexpr std::string_view shortcut_register = "global-shortcut:register";
inline constexpr std::string_view shortcut_unregister = "global-shortcut:unregister";
}  // namespace permission

struct Capability {
  std::string identifier;
  std::string description;
  // Exact labels, or a prefix followed by "*" ("grupo-*").
  std::vector<std::string> windows;
  // Permission names, or sets: "core:default" (the queries and event
  // subscription of every core area).
  std::vector<std::string> permissions;

  bool covers(std::string_view label) const;
  bool allows(std::string_view permission) const;
};

}  // namespace veloro::shell
