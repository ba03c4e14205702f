// How an event with a block of samples goes from the host to a page's web
// process, where our extension hands it to the page. The extension asks the
// host for a channel when its page is created; the answer carries the web
// process's end of a socket pair. Each packet on it is one event, serialised:
// its name, the samples' bytes (32-bit floats in the machine's order) and the
// payload's other members as JSON object text.
#pragma once

namespace veloro::shell::gtk {

inline constexpr const char* samples_packet_format = "(says)";

// The most a channel holds in flight, and so the largest packet it carries:
// a quarter second of the widest frames a capture device gives (eight
// channels of 32-bit floats at 48 kHz), a second of stereo.
inline constexpr int samples_channel_room_bytes = 48000 * 8 * 4 / 4;

// The extension's request for its page's channel, and the host's answer.
inline constexpr const char* samples_channel_request = "veloro-samples-channel";

// The extension's file, in the directory the host gives WebKit.
inline constexpr const char* web_extension_file = "libveloro-web-extension.so";

// The page's entry point that the bridge script defines.
inline constexpr const char* samples_delivery_function = "__veloroShellDeliverSamples";

}  // namespace veloro::shell::gtk
