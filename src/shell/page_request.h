// What a page sends through the bridge, and whether the shell lets it in.
#pragma once

#include "result.h"
#include "shell/capability.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <string>
#include <string_view>

namespace veloro::shell {

// One call of a page. (The audio worker's own queue carries
// audio_bridge::BridgeRequest, a message of another kind.)
struct PageRequest {
  enum class Kind { invoke, listen, unlisten, window, shortcut_register, shortcut_unregister };
  Kind kind;
  // The command, the event, the window operation or the accelerator.
  std::string name;
  nlohmann::json args;  // invoke only
};

// What one message may hold. A page sends small calls; the largest is a block
// of local transcription samples (see stt_local_transcribe), well under the
// size. Nothing the pages send nests beyond a few levels; the depth is
// checked before the text is parsed, so that no part of the host ever walks
// a deeper value recursively.
inline constexpr std::size_t max_message_bytes = 4 * 1024 * 1024;
inline constexpr std::size_t max_message_depth = 32;
// A command, event, window operation or accelerator name.
inline constexpr std::size_t max_name_bytes = 256;

// Reads one message: a JSON object {"kind", ...}.
Result<PageRequest> parse_page_request(std::string_view text);

// A call is let in only from a window of the capability whose page is of the
// application's own origin, and only for operations the capability grants.
Status admit(const Capability& capability, std::string_view label, std::string_view page_uri,
             std::string_view app_origin, const PageRequest& request);

// Whether a page address belongs to the application's origin.
bool is_app_page(std::string_view page_uri, std::string_view app_origin);

}  // namespace veloro::shell
