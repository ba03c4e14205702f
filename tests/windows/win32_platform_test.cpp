// The Win32 platform layer on real windows and a real pointer, under Wine on
// the X server of tests/windows/with_xvfb.sh.
#include "platform/platform.h"
#include "platform/thread.h"
#include "platform/windows/display_affinity.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace veloro::platform {
namespace {

using namespace std::chrono_literals;
using windows::DisplayAffinity;

shell::NativeHandle handle_of(HWND hwnd) { return reinterpret_cast<std::uintptr_t>(hwnd); }

// Runs a program of the build machine: Wine starts ELF executables given
// by their Z: path.
void run_unix(const std::wstring& command_line) {
  std::wstring line = command_line;
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup, &process))
      << "cannot start " << std::string(command_line.begin(), command_line.end()) << ": " << GetLastError();
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
}

// A top-level window of the test that records the keys it receives.
class KeyWindow {
 public:
  KeyWindow() {
    WNDCLASSW window_class{};
    window_class.lpfnWndProc = &KeyWindow::procedure;
    window_class.hInstance = GetModuleHandleW(nullptr);
    window_class.lpszClassName = L"VeloroKeyWindow";
    RegisterClassW(&window_class);
    hwnd_ = CreateWindowExW(0, L"VeloroKeyWindow", L"Vel Oro teste", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100,
                            320, 200, nullptr, nullptr, window_class.hInstance, nullptr);
    SetWindowLongPtrW(hwnd_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~KeyWindow() { DestroyWindow(hwnd_); }
  KeyWindow(const KeyWindow&) = delete;
  KeyWindow& operator=(const KeyWindow&) = delete;

  HWND hwnd() const { return hwnd_; }

  // Pumps this thread's messages until `done` holds, for at most `timeout`.
  template <class Done>
  bool pump_until(Done done, std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!done()) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (left <= 0ms) return false;
      MsgWaitForMultipleObjects(0, nullptr, FALSE, static_cast<DWORD>(left.count()), QS_ALLINPUT);
      MSG message;
      while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
      }
    }
    return true;
  }

  std::vector<std::pair<UINT, WPARAM>> keys;  // WM_(SYS)KEYDOWN / WM_(SYS)KEYUP with the virtual key

 private:
  static LRESULT CALLBACK procedure(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    auto* self = reinterpret_cast<KeyWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
    if (self && (message == WM_KEYDOWN || message == WM_KEYUP || message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)) {
      self->keys.emplace_back(message == WM_SYSKEYDOWN ? WM_KEYDOWN : message == WM_SYSKEYUP ? WM_KEYUP : message, w);
    }
    return DefWindowProcW(hwnd, message, w, l);
  }

  HWND hwnd_ = nullptr;
};

TEST(CaptureExclusion, FallsBackFromExclusionToMonitorToUnsupported) {
  struct Case {
    const char* name;
    std::vector<DisplayAffinity> accepted;
    CaptureExclusion expected;
    std::vector<DisplayAffinity> tried;
  };
  const Case cases[] = {
      {"exclusion accepted", {DisplayAffinity::exclude_from_capture, DisplayAffinity::monitor},
       CaptureExclusion::excluded, {DisplayAffinity::exclude_from_capture}},
      {"monitor only", {DisplayAffinity::monitor}, CaptureExclusion::degraded,
       {DisplayAffinity::exclude_from_capture, DisplayAffinity::monitor}},
      {"both refused", {}, CaptureExclusion::unsupported,
       {DisplayAffinity::exclude_from_capture, DisplayAffinity::monitor}},
  };
  for (const auto& c : cases) {
    std::vector<DisplayAffinity> tried;
    const auto outcome = windows::exclude_with_fallback([&](DisplayAffinity affinity) {
      tried.push_back(affinity);
      return std::find(c.accepted.begin(), c.accepted.end(), affinity) != c.accepted.end();
    });
    EXPECT_EQ(outcome, c.expected) << c.name;
    EXPECT_EQ(tried, c.tried) << c.name;
  }
}

// Wine 8 refuses every display affinity, as Windows does without desktop
// composition: SetWindowDisplayAffinity fails with ERROR_NOT_ENOUGH_MEMORY and
// the window keeps WDA_NONE. So a real window is "unsupported" here; on
// Windows 10 2004 and later the same call gives "excluded".
TEST(CaptureExclusion, OnARealWindowAnswersWhatWineAnswers) {
  const auto platform = make_platform();
  const KeyWindow window;
  SetLastError(0);
  EXPECT_FALSE(SetWindowDisplayAffinity(window.hwnd(), WDA_EXCLUDEFROMCAPTURE));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_ENOUGH_MEMORY));

  EXPECT_EQ(platform->exclude_from_capture(handle_of(window.hwnd())), CaptureExclusion::unsupported);
  DWORD affinity = 0xFFFFFFFF;
  ASSERT_TRUE(GetWindowDisplayAffinity(window.hwnd(), &affinity));
  EXPECT_EQ(affinity, static_cast<DWORD>(WDA_NONE));
  platform->allow_capture(handle_of(window.hwnd()));
  ASSERT_TRUE(GetWindowDisplayAffinity(window.hwnd(), &affinity));
  EXPECT_EQ(affinity, static_cast<DWORD>(WDA_NONE));
}

// The click-through watcher polls GetCursorPos; the pointer here is moved by
// the X server's own client, xdotool, as a user's mouse would.
TEST(CursorPosition, FollowsPointerMovesMadeOnTheXServer) {
  const auto platform = make_platform();
  EXPECT_EQ(platform->click_through_method(), ClickThroughMethod::pointer_watcher);
  for (const auto target : {shell::PhysicalPosition{10, 20}, shell::PhysicalPosition{640, 400},
                            shell::PhysicalPosition{1279, 799}, shell::PhysicalPosition{3, 790}}) {
    run_unix(L"Z:\\usr\\bin\\xdotool mousemove " + std::to_wstring(target.x) + L" " + std::to_wstring(target.y));
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    std::optional<shell::PhysicalPosition> seen;
    while ((seen = platform->cursor_position()) != target && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(5ms);  // polling, as the watcher itself does
    }
    ASSERT_TRUE(seen);
    EXPECT_EQ(seen->x, target.x);
    EXPECT_EQ(seen->y, target.y);
  }
}

TEST(VoiceTyping, SendInputPressesWindowsHInAWindowOfTheTest) {
  const auto platform = make_platform();
  EXPECT_TRUE(platform->has_voice_typing());
  KeyWindow window;
  SetForegroundWindow(window.hwnd());
  SetFocus(window.hwnd());
  ASSERT_TRUE(window.pump_until([&] { return GetForegroundWindow() == window.hwnd(); }, 10s));

  ASSERT_TRUE(platform->start_voice_typing().ok());
  ASSERT_TRUE(window.pump_until([&] { return window.keys.size() >= 4; }, 10s)) << window.keys.size() << " keys";
  const std::vector<std::pair<UINT, WPARAM>> expected = {
      {WM_KEYDOWN, VK_LWIN}, {WM_KEYDOWN, 'H'}, {WM_KEYUP, 'H'}, {WM_KEYUP, VK_LWIN}};
  EXPECT_EQ(window.keys, expected);
  // Nothing is left held down for the rest of the desktop.
  EXPECT_FALSE(GetAsyncKeyState(VK_LWIN) & 0x8000);
  EXPECT_FALSE(GetAsyncKeyState('H') & 0x8000);
}

TEST(Threads, TheStartUpThreadHasItsStackAndThreadsTheirNames) {
  constexpr std::size_t stack = 8 * 1024 * 1024;
  ULONG_PTR low = 0;
  ULONG_PTR high = 0;
  std::wstring name;
  const auto ran = run_with_stack(stack, [&] {
    GetCurrentThreadStackLimits(&low, &high);
    name_current_thread("audio-bridge-worker");
    // Declared by newer headers than mingw-w64 10's.
    using GetDescription = HRESULT(WINAPI*)(HANDLE, PWSTR*);
    const auto get_description = reinterpret_cast<GetDescription>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "GetThreadDescription")));
    PWSTR description = nullptr;
    if (get_description && SUCCEEDED(get_description(GetCurrentThread(), &description)) && description) {
      name = description;
      LocalFree(description);
    }
  });
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_GE(high - low, stack);
  EXPECT_EQ(name, L"audio-bridge-worker");
}

TEST(OpenUrl, AnAddressWithNoHandlerFailsWithTheSystemsText) {
  const auto platform = make_platform();
  const auto opened = platform->open_url("veloro-sem-programa://a.test/");
  ASSERT_FALSE(opened.ok());
  EXPECT_FALSE(opened.error().empty());
}

}  // namespace
}  // namespace veloro::platform
