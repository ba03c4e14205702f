#include "url/percent_encoding.h"

#include <string_view>

namespace veloro::url {

namespace {

bool in_set_chars(unsigned char byte, std::string_view chars) {
  return chars.find(static_cast<char>(byte)) != std::string_view::npos;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

bool in_encode_set(unsigned char byte, EncodeSet set) {
  if (byte < 0x20 || byte > 0x7e) return true;
  switch (set) {
    case EncodeSet::c0_control:
      return false;
    case EncodeSet::fragment:
      return in_set_chars(byte, " \"<>`");
    case EncodeSet::query:
      return in_set_chars(byte, " \"#<>");
    case EncodeSet::special_query:
      return in_set_chars(byte, " \"#<>'");
    case EncodeSet::path:
      return in_set_chars(byte, " \"#<>?^`{}");
    case EncodeSet::userinfo:
      return in_set_chars(byte, " \"#<>?^`{}/:;=@[\\]|");
  }
  return true;
}

}  // namespace

void append_percent_encoded(std::string& out, std::string_view text, EncodeSet set) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (in_encode_set(byte, set)) {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0f];
    } else {
      out += c;
    }
  }
}

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size() && hex_value(text[i + 1]) >= 0 && hex_value(text[i + 2]) >= 0) {
      out += static_cast<char>(hex_value(text[i + 1]) * 16 + hex_value(text[i + 2]));
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace veloro::url
