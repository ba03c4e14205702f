#include "url/uts46.h"

#include <windows.h>

#include <string>

namespace veloro::url {
namespace {

std::wstring widen(const std::string& text) {
  const int size = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()),
                                       nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), static_cast<int>(text.size()), wide.data(), size);
  return wide;
}

}  // namespace

// Windows' IdnToAscii follows IDNA2008 with the UTS #46 mapping, which is the
// non-transitional processing; without IDN_USE_STD3_ASCII_RULES it leaves the
// STD3 rules out, as the URL Standard asks.
std::optional<std::string> uts46_to_ascii(const std::string& domain) {
  const std::wstring wide = widen(domain);
  if (wide.empty()) return std::nullopt;
  const int size = IdnToAscii(IDN_ALLOW_UNASSIGNED, wide.data(), static_cast<int>(wide.size()), nullptr, 0);
  if (size <= 0) return std::nullopt;
  std::wstring ascii(static_cast<std::size_t>(size), L'\0');
  if (IdnToAscii(IDN_ALLOW_UNASSIGNED, wide.data(), static_cast<int>(wide.size()), ascii.data(), size) != size) {
    return std::nullopt;
  }
  // The answer is ASCII by definition.
  return std::string(ascii.begin(), ascii.end());
}

}  // namespace veloro::url
