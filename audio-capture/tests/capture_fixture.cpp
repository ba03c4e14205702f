#include "capture_fixture.h"

#ifdef _WIN32
#include <windows.h>
#include <tlhelp32.h>
#else
#include <filesystem>
#include <fstream>
#endif

#include <string>

namespace audio_capture::testing {
namespace {

// The dispatch thread's name as every system keeps it: Linux cuts it to 15 bytes.
constexpr std::string_view kDispatchName = "audio-capture-d";

}  // namespace

#ifdef _WIN32

int CaptureFixture::dispatch_threads() {
  using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
  static const auto get_description = reinterpret_cast<GetDescription>(
      reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
  if (!get_description) return -1;
  const HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return -1;
  int count = 0;
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != GetCurrentProcessId()) continue;
    const HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
    if (!thread) continue;
    PWSTR description = nullptr;
    if (SUCCEEDED(get_description(thread, &description)) && description) {
      const std::wstring name(description);
      if (name.starts_with(std::wstring(kDispatchName.begin(), kDispatchName.end()))) ++count;
      LocalFree(description);
    }
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return count;
}

#else

int CaptureFixture::dispatch_threads() {
  int count = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::ifstream comm(task.path() / "comm");
    std::string name;
    std::getline(comm, name);
    if (name == kDispatchName) ++count;
  }
  return count;
}

#endif

}  // namespace audio_capture::testing
