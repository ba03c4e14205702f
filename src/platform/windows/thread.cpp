#include "platform/thread.h"

#include "platform/windows/system_text.h"

#include <process.h>
#include <windows.h>

#include <memory>

namespace veloro::platform {
namespace {

unsigned __stdcall run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return 0;
}

struct HandleCloser {
  void operator()(HANDLE handle) const { CloseHandle(handle); }
};

}  // namespace

Status run_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  // _beginthreadex rather than CreateThread: the C runtime's per-thread state
  // is then set up and released with the thread. The size is the stack's
  // reservation, as the main thread's is in the executable's header.
  const auto raw = _beginthreadex(nullptr, static_cast<unsigned>(stack_size), run_work,
                                  const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (raw == 0) return fail(windows::error_text(GetLastError()));
  const std::unique_ptr<void, HandleCloser> thread(reinterpret_cast<HANDLE>(raw));
  WaitForSingleObject(thread.get(), INFINITE);
  return {};
}

// SetThreadDescription came with Windows 10 1607: looked up, so that an
// older Windows 10 runs with unnamed threads instead of refusing to start.
void name_current_thread(std::string_view name) {
  using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
  static const auto set_description = reinterpret_cast<SetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "SetThreadDescription")));
  if (set_description) (void)set_description(GetCurrentThread(), windows::widen(name).c_str());
}

}  // namespace veloro::platform
