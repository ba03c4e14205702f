#include "platform/windows/open_url.h"

#include "platform/windows/system_text.h"

#include <windows.h>
#include <shellapi.h>

namespace veloro::platform::windows {

Status open_with_default_handler(const std::string& url) {
  // ShellExecuteW returns once the handler is started; a value above 32 is
  // success, anything else is an error code that GetLastError also holds.
  // SEE_MASK_NOASYNC is not asked for: the caller does not wait, and the
  // host's message loop keeps running while the browser comes up.
  const auto result = reinterpret_cast<INT_PTR>(
      ShellExecuteW(nullptr, L"open", widen(url).c_str(), nullptr, nullptr, SW_SHOWNORMAL));
  if (result > 32) return {};
  return fail(error_text(GetLastError()));
}

}  // namespace veloro::platform::windows
