#include "url/ip_address.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <utility>
#include <vector>

namespace veloro::url {

namespace {

// Any value at or above this fails every IPv4 check, so parsing saturates
// here instead of overflowing on a thousand-digit part.
constexpr std::uint64_t kSaturated = std::uint64_t{1} << 40;

int digit_value(char c, int radix) {
  int value = -1;
  if (c >= '0' && c <= '9')
    value = c - '0';
  else if (c >= 'a' && c <= 'f')
    value = c - 'a' + 10;
  else if (c >= 'A' && c <= 'F')
    value = c - 'A' + 10;
  return value < radix ? value : -1;
}

std::optional<std::uint64_t> parse_ipv4_number(std::string_view text) {
  if (text.empty()) return std::nullopt;
  int radix = 10;
  if (text.size() >= 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    radix = 16;
  } else if (text.size() >= 2 && text[0] == '0') {
    text.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char c : text) {
    const int digit = digit_value(c, radix);
    if (digit < 0) return std::nullopt;
    value = std::min(value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit), kSaturated);
  }
  return value;
}

std::vector<std::string_view> split_on_dots(std::string_view text) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  for (std::size_t dot; (dot = text.find('.', start)) != std::string_view::npos; start = dot + 1) {
    parts.push_back(text.substr(start, dot - start));
  }
  parts.push_back(text.substr(start));
  return parts;
}

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

std::string hex_piece(std::uint16_t piece) {
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out;
  bool leading = true;
  for (int shift = 12; shift >= 0; shift -= 4) {
    const int nibble = (piece >> shift) & 0xf;
    if (leading && nibble == 0 && shift > 0) continue;
    leading = false;
    out += kHex[nibble];
  }
  return out;
}

std::string serialise_ipv6(const std::array<std::uint16_t, 8>& pieces) {
  // The first longest run of two or more zero pieces becomes "::".
  int compress = -1;
  int best_length = 1;
  for (int i = 0; i < 8;) {
    int end = i;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - i > best_length) {
      compress = i;
      best_length = end - i;
    }
    i = end == i ? i + 1 : end;
  }
  std::string out = "[";
  for (int i = 0; i < 8; ++i) {
    if (i == compress) {
      out += i == 0 ? "::" : ":";
      i += best_length - 1;
      continue;
    }
    out += hex_piece(pieces[i]);
    if (i != 7) out += ':';
  }
  out += ']';
  return out;
}

}  // namespace

bool ends_in_a_number(std::string_view domain) {
  std::vector<std::string_view> parts = split_on_dots(domain);
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_ascii_digit)) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view text) {
  std::vector<std::string_view> parts = split_on_dots(text);
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (std::string_view part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  const std::size_t leading = numbers.size() - 1;
  if (numbers.back() >= (std::uint64_t{1} << (8 * (4 - leading)))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i < leading; ++i) address += numbers[i] << (8 * (3 - i));
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    if (!out.empty()) out += '.';
    out += std::to_string((address >> shift) & 0xff);
  }
  return out;
}

std::optional<std::string> parse_ipv6(std::string_view text) {
  std::array<std::uint16_t, 8> pieces{};
  int piece_index = 0;
  int compress = -1;
  std::size_t p = 0;
  const auto at = [&](std::size_t i) { return i < text.size() ? text[i] : '\0'; };

  if (at(p) == ':') {
    if (at(p + 1) != ':') return std::nullopt;
    p += 2;
    compress = ++piece_index;
  }
  while (p < text.size()) {
    if (piece_index == 8) return std::nullopt;
    if (text[p] == ':') {
      if (compress != -1) return std::nullopt;
      ++p;
      compress = ++piece_index;
      continue;
    }
    unsigned value = 0;
    int length = 0;
    while (length < 4 && p < text.size() && digit_value(text[p], 16) >= 0) {
      value = value * 16 + static_cast<unsigned>(digit_value(text[p], 16));
      ++p;
      ++length;
    }
    if (at(p) == '.') {
      // An embedded IPv4 address fills the last two pieces.
      if (length == 0) return std::nullopt;
      p -= static_cast<std::size_t>(length);
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (p < text.size()) {
        if (numbers_seen > 0) {
          if (text[p] != '.' || numbers_seen >= 4) return std::nullopt;
          ++p;
        }
        if (!is_ascii_digit(at(p))) return std::nullopt;
        int ipv4_piece = -1;
        while (is_ascii_digit(at(p))) {
          const int number = text[p] - '0';
          if (ipv4_piece == -1)
            ipv4_piece = number;
          else if (ipv4_piece == 0)
            return std::nullopt;
          else
            ipv4_piece = ipv4_piece * 10 + number;
          if (ipv4_piece > 255) return std::nullopt;
          ++p;
        }
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(p) == ':') {
      ++p;
      if (p == text.size()) return std::nullopt;
    } else if (p < text.size()) {
      return std::nullopt;
    }
    pieces[piece_index++] = static_cast<std::uint16_t>(value);
  }
  if (compress != -1) {
    int swaps = piece_index - compress;
    for (piece_index = 7; piece_index != 0 && swaps > 0; --piece_index, --swaps) {
      std::swap(pieces[piece_index], pieces[compress + swaps - 1]);
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return serialise_ipv6(pieces);
}

}  // namespace veloro::url
