// The message that carries an event with a block of samples from the host to
// a page's web process, where our extension hands it to the page: named after
// the event, with the samples' bytes (32-bit floats in the machine's order)
// and the payload's other members as JSON object text.
#pragma once

namespace veloro::shell::gtk {

inline constexpr const char* samples_message_format = "(ays)";

// The extension's file, in the directory the host gives WebKit.
inline constexpr const char* web_extension_file = "libveloro-web-extension.so";

// The extension's answer once the page has been handed a message.
inline constexpr const char* samples_taken_reply = "samples-taken";

// The page's entry point that the bridge script defines.
inline constexpr const char* samples_delivery_function = "__veloroShellDeliverSamples";

}  // namespace veloro::shell::gtk
