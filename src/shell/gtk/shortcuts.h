// System-wide shortcuts for pages, grabbed from the X server by keybinder.
#pragma once

#include "result.h"

#include <functional>
#include <map>
#include <memory>
#include <string>

namespace veloro::shell::gtk {

// Once, after GTK is up.
void init_shortcuts();

class Shortcuts {
 public:
  // `fire(label, accelerator)` runs on the main thread when a grabbed
  // combination is pressed.
  using Fire = std::function<void(const std::string& label, const std::string& accelerator)>;

  Shortcuts(bool enabled, Fire fire) : enabled_(enabled), fire_(std::move(fire)) {}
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
  };
  static void on_key(const char* keystring, void* data);
  void release(const Binding& binding);

  bool enabled_;
  Fire fire_;
  std::map<std::string, std::unique_ptr<Binding>> bindings_;
};

}  // namespace veloro::shell::gtk
