#include "shell/gtk/shortcuts.h"

#include "shell/accelerator.h"

// Before gdk_x11.h, which takes back Xlib's Status macro that XKBlib needs.
#include <X11/XKBlib.h>

#include "shell/gtk/gdk_x11.h"

#include <gtk/gtk.h>
#include <keybinder.h>

#include <memory>

namespace veloro::shell::gtk {
namespace {

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

bool key_has_keyval(int keycode, unsigned keyval) {
  GdkKeymapKey* raw = nullptr;
  gint count = 0;
  if (!gdk_keymap_get_entries_for_keyval(gdk_keymap_get_for_display(gdk_display_get_default()), keyval, &raw,
                                         &count)) {
    return false;
  }
  const std::unique_ptr<GdkKeymapKey, GFree> keys(raw);
  for (gint i = 0; i < count; ++i) {
    if (static_cast<int>(keys.get()[i].keycode) == keycode) return true;
  }
  return false;
}

// Where the server cannot leave auto-repeat out, a held key reads as release
// and press again at the same instant; that release is not the user's.
bool is_repeat(Display* display, const XKeyEvent& release) {
  if (XEventsQueued(display, QueuedAfterReading) == 0) return false;
  XEvent next;
  XPeekEvent(display, &next);
  return next.type == KeyPress && next.xkey.keycode == release.keycode && next.xkey.time == release.time;
}

}  // namespace

void init_shortcuts() {
  keybinder_init();
  // A held key then sends presses only, which the binding's held flag
  // absorbs, and one release when it really goes up.
  if (auto* display = GDK_IS_X11_DISPLAY(gdk_display_get_default())
                          ? GDK_DISPLAY_XDISPLAY(gdk_display_get_default())
                          : nullptr) {
    XkbSetDetectableAutoRepeat(display, True, nullptr);
  }
}

Shortcuts::Shortcuts(bool enabled, Fire fire) : enabled_(enabled), fire_(std::move(fire)) {
  if (enabled_) gdk_window_add_filter(gdk_get_default_root_window(), on_x_event, this);
}

Shortcuts::~Shortcuts() {
  if (enabled_) gdk_window_remove_filter(gdk_get_default_root_window(), on_x_event, this);
  for (const auto& [accelerator, binding] : bindings_) release(*binding);
}

void Shortcuts::on_key(const char*, void* data) {
  auto& binding = *static_cast<Binding*>(data);
  if (binding.held) return;
  binding.held = true;
  binding.owner->fire_(binding.label, binding.accelerator, "Pressed");
}

// The grab that keybinder holds sends the releases to the root window: the
// grabbed key's own ends the grab.
GdkFilterReturn Shortcuts::on_x_event(GdkXEvent* xevent, GdkEvent*, gpointer self) {
  const auto* event = static_cast<XEvent*>(xevent);
  if (event->type == KeyRelease && !is_repeat(event->xkey.display, event->xkey)) {
    static_cast<Shortcuts*>(self)->key_released(static_cast<int>(event->xkey.keycode));
  }
  return GDK_FILTER_CONTINUE;
}

void Shortcuts::key_released(int keycode) {
  for (const auto& [accelerator, binding] : bindings_) {
    if (!binding->held || !key_has_keyval(keycode, binding->keyval)) continue;
    binding->held = false;
    // The page's handler may unregister it; nothing of the binding is used after.
    fire_(binding->label, binding->accelerator, "Released");
    return;
  }
}

void Shortcuts::release(const Binding& binding) {
  keybinder_unbind(binding.keystring.c_str(), on_key);
}

Status Shortcuts::add(const std::string& label, const std::string& accelerator) {
  if (!enabled_) return fail("os atalhos globais não estão habilitados neste app");
  if (const auto it = bindings_.find(accelerator); it != bindings_.end()) {
    if (it->second->label == label) return {};
    return fail("o atalho " + accelerator + " já está registrado por outra janela");
  }
  auto keystring = to_gtk_accelerator(accelerator);
  if (!keystring) return fail(keystring.error());
  guint keyval = 0;
  gtk_accelerator_parse(keystring.value().c_str(), &keyval, nullptr);
  auto binding = std::make_unique<Binding>(Binding{this, label, accelerator, keystring.value(), keyval});
  if (!keybinder_bind_full(binding->keystring.c_str(), on_key, binding.get(), nullptr)) {
    return fail("não foi possível registrar o atalho " + accelerator + " (já em uso por outro programa?)");
  }
  bindings_.emplace(accelerator, std::move(binding));
  return {};
}

Status Shortcuts::remove(const std::string& label, const std::string& accelerator) {
  const auto it = bindings_.find(accelerator);
  if (it == bindings_.end() || it->second->label != label) {
    return fail("o atalho " + accelerator + " não está registrado por esta janela");
  }
  release(*it->second);
  bindings_.erase(it);
  return {};
}

void Shortcuts::drop_window(const std::string& label) {
  for (auto it = bindings_.begin(); it != bindings_.end();) {
    if (it->second->label == label) {
      release(*it->second);
      it = bindings_.erase(it);
    } else {
      ++it;
    }
  }
}

}  // namespace veloro::shell::gtk
