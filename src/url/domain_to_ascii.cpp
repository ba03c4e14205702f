#include "url/domain_to_ascii.h"

#include "url/uts46.h"

#include <algorithm>

namespace veloro::url {

namespace {

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_ascii(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

bool has_punycode_label(std::string_view lower_domain) {
  for (std::size_t start = 0; start <= lower_domain.size();) {
    if (lower_domain.substr(start, 4) == "xn--") return true;
    const std::size_t dot = lower_domain.find('.', start);
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  return false;
}

}  // namespace

std::optional<std::string> domain_to_ascii(std::string_view domain) {
  std::string lower(domain);
  std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
  // Plain ASCII names skip UTS #46 altogether, as the URL Standard allows;
  // the caller's forbidden-code-point check is what judges them.
  if (is_ascii(lower) && !has_punycode_label(lower)) return lower;
  // A NUL would cut the C string short and hide what follows it; the URL
  // Standard refuses it in a domain anyway.
  if (lower.find('\0') != std::string::npos) return std::nullopt;

  return uts46_to_ascii(lower);
}

}  // namespace veloro::url
