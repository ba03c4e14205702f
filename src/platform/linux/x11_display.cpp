#include "platform/linux/x11_display.h"

#include "log_targets.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

namespace veloro::platform {
namespace {

// The Windows virtual-key codes the host sends, as X key symbols.
KeySym to_keysym(std::uint16_t virtual_key) {
  switch (virtual_key) {
    case 0x5B: return XK_Super_L;
    case 0x5C: return XK_Super_R;
    case 0x10: return XK_Shift_L;
    case 0x11: return XK_Control_L;
    case 0x12: return XK_Alt_L;
    default: break;
  }
  if (virtual_key >= 'A' && virtual_key <= 'Z') return XK_a + (virtual_key - 'A');
  if (virtual_key >= '0' && virtual_key <= '9') return XK_0 + (virtual_key - '0');
  return NoSymbol;
}

}  // namespace

void X11Display::prepare_threads() { XInitThreads(); }

X11Display::X11Display() {
  std::lock_guard lock(mutex_);
  connected();
}

bool X11Display::connected() {
  if (display_) return true;
  const auto now = std::chrono::steady_clock::now();
  if (now < next_attempt_) return false;
  next_attempt_ = now + std::chrono::seconds(1);
  display_ = XOpenDisplay(nullptr);
  if (!display_) {
    if (!refused_) {
      x11_log().warn("o servidor X recusou uma conexão: o overlay não segue o ponteiro até ela abrir (nova tentativa a cada segundo)");
    }
    refused_ = true;
    return false;
  }
  if (refused_) x11_log().info("conexão com o servidor X aberta: o overlay volta a seguir o ponteiro");
  refused_ = false;
  int event_base = 0;
  int error_base = 0;
  int major = 0;
  int minor = 0;
  has_xtest_ = XTestQueryExtension(display_, &event_base, &error_base, &major, &minor);
  return true;
}

X11Display::~X11Display() {
  if (display_) XCloseDisplay(display_);
}

std::optional<shell::PhysicalPosition> X11Display::pointer() {
  std::lock_guard lock(mutex_);
  if (!connected()) return std::nullopt;
  Window root = 0;
  Window child = 0;
  int root_x = 0;
  int root_y = 0;
  int win_x = 0;
  int win_y = 0;
  unsigned mask = 0;
  if (!XQueryPointer(display_, DefaultRootWindow(display_), &root, &child, &root_x, &root_y, &win_x, &win_y, &mask)) {
    return std::nullopt;  // the pointer is on another screen
  }
  return shell::PhysicalPosition{root_x, root_y};
}

std::size_t X11Display::send_keys(std::span<const KeyRecord> records) {
  std::lock_guard lock(mutex_);
  if (!connected() || !has_xtest_) return 0;
  std::size_t sent = 0;
  for (const auto& record : records) {
    const KeySym sym = to_keysym(record.virtual_key);
    const KeyCode code = sym == NoSymbol ? 0 : XKeysymToKeycode(display_, sym);
    if (code == 0 || !XTestFakeKeyEvent(display_, code, record.key_up ? False : True, CurrentTime)) break;
    ++sent;
  }
  XSync(display_, False);
  return sent;
}

}  // namespace veloro::platform
