// System-wide shortcuts for pages, grabbed from the X server by keybinder.
// It reports presses only; the release comes to us because the grab keeps
// the keyboard until the grabbed key goes up.
#pragma once

#include "result.h"

#include <gdk/gdk.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <string_view>

namespace veloro::shell::gtk {

// Once, after GTK is up.
void init_shortcuts();

class Shortcuts {
 public:
  // `fire(label, accelerator, state)` runs on the main thread, with "Pressed"
  // when a grabbed combination goes down and "Released" when its key comes
  // up: once each however long the key is held.
  using Fire = std::function<void(const std::string& label, const std::string& accelerator, std::string_view state)>;

  Shortcuts(bool enabled, Fire fire);
  ~Shortcuts();
  Shortcuts(const Shortcuts&) = delete;
  Shortcuts& operator=(const Shortcuts&) = delete;

  // One window owns an accelerator at a time; registering it again from the
  // same window is harmless.
  Status add(const std::string& label, const std::string& accelerator);
  Status remove(const std::string& label, const std::string& accelerator);
  void drop_window(const std::string& label);

 private:
  struct Binding {
    Shortcuts* owner;
    std::string label;
    std::string accelerator;
    std::string keystring;
    unsigned keyval;
    bool held = false;
  };
  static void on_key(const char* keystring, void* data);
  static GdkFilterReturn on_x_event(GdkXEvent* xevent, GdkEvent* event, gpointer self);
  void key_released(int keycode);
  void release(const Binding& binding);

  bool enabled_;
  Fire fire_;
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
};

}  // namespace veloro::shell::gtk
