// How a page's call reaches the host: the page calls the post function our
// web-process extension defines in its main frame's document, which sends
// the host a user message carrying the call's text and the address of the
// document that made it; the host admits the call by that address, and its
// reply settles the page's promise.
#pragma once

namespace veloro::shell::gtk {

// The user message, both ways: to the host "(ss)", the sending document's
// address and the call's JSON text; the reply "(bs)", whether the call
// succeeded and its JSON answer or its failure text.
inline constexpr const char* bridge_message = "veloro-bridge";
inline constexpr const char* bridge_request_format = "(ss)";
inline constexpr const char* bridge_reply_format = "(bs)";

// The page's post function: (text, resolve, reject).
inline constexpr const char* bridge_post_function = "__veloroShellPost";

}  // namespace veloro::shell::gtk
