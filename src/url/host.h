// The host of a URL, parsed and serialised the way the WHATWG URL Standard's
// host parser does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veloro::url {

// `input` is the host text as it appears in the URL (still percent-encoded).
// Special schemes get a domain (lower-case ASCII), a dotted-decimal IPv4
// address or a bracketed IPv6 address; other schemes get an opaque host.
// Answers nothing when the text is not a valid host.
std::optional<std::string> parse_host(std::string_view input, bool is_special);

}  // namespace veloro::url
