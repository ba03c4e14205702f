#include "platform/key_sequence.h"
#include "platform/linux/open_url.h"
#include "platform/linux/render_devices.h"
#include "platform/linux/x11_display.h"
#include "platform/platform.h"

#include <mutex>

namespace veloro::platform {
namespace {

class LinuxPlatform final : public Platform {
 public:
  // X11 has no per-window capture exclusion: any client may read the whole
  // screen, so windows report "unsupported".
  CaptureExclusion exclude_from_capture(shell::NativeHandle) override { return CaptureExclusion::unsupported; }
  void allow_capture(shell::NativeHandle) override {}

  // An X11 input shape, which XWayland desktops that honour it make the
  // surface's Wayland input region. Polling could not serve there: XWayland
  // stops updating the pointer while it is over a native Wayland window.
  ClickThroughMethod click_through_method() override { return ClickThroughMethod::input_region; }

  std::optional<shell::PhysicalPosition> cursor_position() override { return x11_.pointer(); }

  // Through XTest, as the desktop's own key presses: a desktop that binds
  // Super+H gets it.
  Status start_voice_typing() override {
    return press_voice_typing_keys([this](std::span<const KeyRecord> records) { return x11_.send_keys(records); });
  }

  // No Linux desktop opens voice typing on Super+H; GNOME hides the focused
  // window with it.
  bool has_voice_typing() override { return false; }

  Status open_url(const std::string& url) override { return open_with_default_handler(url); }

  bool renders_in_software() override {
    std::call_once(rendering_checked_, [this] {
      software_rendering_ = only_software_rendering(rendering_device_extensions(), software_rendering_forced());
    });
    return software_rendering_;
  }

 private:
  X11Display x11_;
  std::once_flag rendering_checked_;
  bool software_rendering_ = false;
};

}  // namespace

std::unique_ptr<Platform> make_platform() {
  X11Display::prepare_threads();
  return std::make_unique<LinuxPlatform>();
}

}  // namespace veloro::platform
