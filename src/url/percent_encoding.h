// Percent-encoding and -decoding of URL components, byte by byte: every byte
// of a multi-byte UTF-8 sequence is at least 0x80 and so always encoded, which
// gives the same text as encoding the code point's UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace veloro::url {

// The WHATWG URL Standard's percent-encode sets. Every set holds the C0
// controls and all bytes above "~".
enum class EncodeSet {
  c0_control,     // nothing more
  fragment,       // space " < > `
  query,          // space " # < >
  special_query,  // query and '
  path,           // query and ? ^ ` { }
  userinfo,       // path and / : ; = @ [ \ ] |
};

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// "%" followed by two hex digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

}  // namespace veloro::url
