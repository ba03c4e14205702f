// A host name in the ASCII form DNS and the address bar agree on: lower-case,
// with internationalised labels in Punycode ("xn--...").
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace veloro::url {

// The WHATWG URL Standard's "domain to ASCII" with beStrict false: UTS #46
// non-transitional processing without the STD3, hyphen or DNS length rules.
// `domain` is UTF-8; answers nothing when the name cannot be converted.
std::optional<std::string> domain_to_ascii(std::string_view domain);

}  // namespace veloro::url
