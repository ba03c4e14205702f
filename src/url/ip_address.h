// The IP address forms a URL host can take, parsed and serialised the way
// the WHATWG URL Standard does.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veloro::url {

// Whether a domain's last label is a number, which makes the whole host an
// IPv4 address (or a failure) rather than a name: "a.0x1" is, "1.a" is not.
bool ends_in_a_number(std::string_view domain);

// One to four dot-separated numbers, each decimal, octal ("0" prefix) or hex
// ("0x" prefix), the last filling the remaining bytes. Answers the address in
// dotted decimal, or nothing when the text is not a valid IPv4 address.
std::optional<std::string> parse_ipv4(std::string_view text);

// The text between the brackets. Answers the compressed form in brackets.
std::optional<std::string> parse_ipv6(std::string_view text);

}  // namespace veloro::url
