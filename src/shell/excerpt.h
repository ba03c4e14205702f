// A page's text quoted in an error or a log line: never the whole of
// whatever it sent.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace veloro::shell {

// At most `limit` bytes of `text`, cut on a UTF-8 character boundary, with
// "…" when something was left out.
inline std::string excerpt(std::string_view text, std::size_t limit = 40) {
  if (text.size() <= limit) return std::string(text);
  std::size_t end = limit;
  while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80) --end;
  return std::string(text.substr(0, end)) + "…";
}

}  // namespace veloro::shell
