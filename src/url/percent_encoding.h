// Percent-encoding and -decoding of URL components, byte by byte: every byte
// of a multi-byte UTF-8 sequence is at least 0x80 and so always encoded, which
// gives the same text as encoding the code point's UTF-8 bytes.
#pragma once

#include <string>
#include <string_view>

namespace veloro::url {

// The WHATWG URL Standard's percent-encode sets, each a superset of the one
// before it except where noted.
enum class EncodeSet {
  c0_control,
  fragment,       // c0_control and space " < > `
  query,          // c0_control and space " # < >
  special_query,  // query and '
  path,           // query and ? ^ ` { }
  userinfo,       // path and / : ; = @ [ \ ] |
};

bool in_encode_set(unsigned char byte, EncodeSet set);

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set);

// "%" followed by two hex digits becomes that byte; any other "%" stays.
std::string percent_decode(std::string_view text);

}  // namespace veloro::url
