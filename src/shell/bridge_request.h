// What a page sends through the bridge, and whether the shell lets it in.
#pragma once

#include "result.h"
#include "shell/capability.h"

#include <nlohmann/json.hpp>

#include <string>
#include <string_view>

namespace veloro::shell {

struct BridgeRequest {
  enum class Kind { invoke, listen, unlisten, window, shortcut_register, shortcut_unregister };
  Kind kind;
  // The command, the event, the window operation or the accelerator.
  std::string name;
  nlohmann::json args;  // invoke only
};

// Reads one message: a JSON object {"kind", ...}.
Result<BridgeRequest> parse_bridge_request(std::string_view text);

// A call is let in only from a window of the capability whose page is of the
// application's own origin, and only for operations the capability grants.
Status admit(const Capability& capability, std::string_view label, std::string_view page_uri,
             std::string_view app_origin, const BridgeRequest& request);

// Whether a page address belongs to the application's origin.
bool is_app_page(std::string_view page_uri, std::string_view app_origin);

}  // namespace veloro::shell
