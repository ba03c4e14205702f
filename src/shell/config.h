// What the shell is started with: identity, the start-up windows, the page
// origin and its content security policy, the capability.
#pragma once

#include "shell/capability.h"
#include "shell/shell.h"

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace veloro::shell {

struct Identity {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<std::string> icons;
};

struct Config {
  Identity identity;
  std::vector<WindowOptions> windows;
  std::string content_security_policy;
  Capability capability;
  // Where the application's pages come from: the embedded bundle under the
  // shell's own scheme, or a development server ("http://localhost:1420").
  std::string page_origin;
  // Where a window showing an outside page (the checkout) may go; a window
  // of the application's own pages goes nowhere but `page_origin`.
  std::function<bool(std::string_view url)> outside_navigation = [](std::string_view) { return false; };
  bool global_shortcuts = false;
  // Web inspector and page console on standard output (development builds).
  bool developer_tools = false;
};

// The origin of the embedded bundle.
inline constexpr std::string_view bundle_origin = "veloro://app";

}  // namespace veloro::shell
