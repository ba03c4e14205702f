/*
 * Converts text between UTF-8 and the UTF-16 that Windows calls take, and turns error codes into
 * messages. Both conversions call the system twice, first for the size and then to fill a string
 * of that size, and answer an empty string when no size comes back.
 */
#include "platform/windows/system_text.h"

#include <cstdio>
#include <memory>

namespace veloro::platform::windows {
namespace {

// FORMAT_MESSAGE_ALLOCATE_BUFFER has the system allocate the text, which must then be released
// with LocalFree and not with delete.
struct LocalFreer {
  void operator()(wchar_t* text) const { LocalFree(text); }
};

std::string narrow(std::wstring_view wide) {
  const int size =
      WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), nullptr, 0, nullptr, nullptr);
  if (size <= 0) return {};
  std::string text(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), static_cast<int>(wide.size()), text.data(), size, nullptr, nullptr);
  return text;
}

}  // namespace

std::string error_text(DWORD code) {
  wchar_t* raw = nullptr;
  const DWORD length = FormatMessageW(
      FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
      reinterpret_cast<wchar_t*>(&raw), 0, nullptr);
  const std::unique_ptr<wchar_t, LocalFreer> owned(raw);
  // Without a message the length is 0, so the view is empty and the hexadecimal form below is
  // used: 0x4D2 gives "erro 0x000004D2".
  std::wstring_view message(raw ? raw : L"", length);
  while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r' || message.back() == L' ')) {
    message.remove_suffix(1);
  }
  if (!message.empty()) return narrow(message);
  char hex[32];
  std::snprintf(hex, sizeof hex, "erro 0x%08lX", static_cast<unsigned long>(code));
  return hex;
}

std::wstring widen(std::string_view utf8) {
  if (utf8.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  if (size <= 0) return {};
  std::wstring wide(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), wide.data(), size);
  return wide;
}

}  // namespace veloro::platform::windows
