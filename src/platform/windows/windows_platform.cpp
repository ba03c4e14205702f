#include "platform/platform.h"
#include "platform/windows/display_affinity.h"
#include "platform/windows/open_url.h"
#include "platform/windows/send_input.h"

#include <windows.h>

#include <cstdint>

namespace veloro::platform {
namespace {

HWND to_hwnd(shell::NativeHandle handle) { return reinterpret_cast<HWND>(static_cast<std::uintptr_t>(handle)); }

class WindowsPlatform final : public Platform {
 public:
  // A window takes or lets through the pointer as a whole (WS_EX_TRANSPARENT),
  // so the click-through watcher follows the pointer and switches it.
  ClickThroughMethod click_through_method() override { return ClickThroughMethod::pointer_watcher; }

  CaptureExclusion exclude_from_capture(shell::NativeHandle window) override {
    return windows::exclude_with_fallback([hwnd = to_hwnd(window)](windows::DisplayAffinity affinity) {
      return SetWindowDisplayAffinity(hwnd, static_cast<DWORD>(affinity)) != FALSE;
    });
  }

  void allow_capture(shell::NativeHandle window) override {
    (void)SetWindowDisplayAffinity(to_hwnd(window), static_cast<DWORD>(windows::DisplayAffinity::none));
  }

  std::optional<shell::PhysicalPosition> cursor_position() override {
    // The host is per-monitor DPI aware, so these are physical pixels.
    POINT point;
    if (!GetCursorPos(&point)) return std::nullopt;
    return shell::PhysicalPosition{point.x, point.y};
  }

  Status start_voice_typing() override { return press_voice_typing_keys(windows::send_keys); }

  // Windows 10 and 11 open voice typing on Windows+H.
  bool has_voice_typing() override { return true; }

  // The webview composites on the graphics device wherever Windows runs;
  // WARP, its software fallback, is the runtime's business.
  bool renders_in_software() override { return false; }

  Status open_url(const std::string& url) override { return windows::open_with_default_handler(url); }
};

}  // namespace

std::unique_ptr<Platform> make_platform() { return std::make_unique<WindowsPlatform>(); }

}  // namespace veloro::platform
