// Absolute URLs parsed the way the WHATWG URL Standard's basic URL parser
// does without a base, which is what a browser makes of an address the user
// or a page hands over. The special schemes (http, https, ws, wss, ftp,
// file) are parsed fully; other schemes far enough to know whether they parse
// and what their host is.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace veloro::url {

struct Url {
  std::string scheme;    // lower-case, without the ":"
  std::string username;  // percent-encoded, as serialised
  std::string password;
  // Serialised: a lower-case ASCII domain, dotted-decimal IPv4, bracketed
  // compressed IPv6, an opaque host, or empty (file URLs). Absent for URLs
  // with no authority such as "javascript:..." or "data:...".
  std::optional<std::string> host;
  std::optional<std::uint16_t> port;    // absent when none or the scheme's default
  std::string path;                     // as the URL's pathname
  std::optional<std::string> query;     // without the "?"
  std::optional<std::string> fragment;  // without the "#"
};

bool is_special_scheme(std::string_view scheme);

// The text is UTF-8. Answers nothing where the URL Standard's parser returns
// failure. Linear in the length of the text.
std::optional<Url> parse(std::string_view text);

// The URL's text as the standard serialises it (its "href"): what a browser
// given the parsed URL would load.
std::string serialize(const Url& url);

}  // namespace veloro::url
