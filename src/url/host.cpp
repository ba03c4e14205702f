#include "url/host.h"

#include <algorithm>

#include "url/domain_to_ascii.h"
#include "url/ip_address.h"
#include "url/percent_encoding.h"

namespace veloro::url {

namespace {

bool is_forbidden_host_code_point(char c) {
  static constexpr std::string_view kForbidden{"\0\t\n\r #/:<>?@[\\]^|", 17};
  return kForbidden.find(c) != std::string_view::npos;
}

bool is_forbidden_domain_code_point(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_forbidden_host_code_point(c) || byte <= 0x1f || c == '%' || byte == 0x7f;
}

}  // namespace

std::optional<std::string> parse_host(std::string_view input, bool is_special) {
  if (input.starts_with('[')) {
    if (!input.ends_with(']')) return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!is_special) {
    if (std::any_of(input.begin(), input.end(), is_forbidden_host_code_point)) return std::nullopt;
    std::string opaque;
    append_percent_encoded(opaque, input, EncodeSet::c0_control);
    return opaque;
  }
  const auto ascii = domain_to_ascii(percent_decode(input));
  if (!ascii || std::any_of(ascii->begin(), ascii->end(), is_forbidden_domain_code_point)) return std::nullopt;
  if (ends_in_a_number(*ascii)) return parse_ipv4(*ascii);
  return ascii;
}

}  // namespace veloro::url
