// A connection of the host's own to the X server, apart from GTK's, so the
// click-through watcher can ask for the pointer without the main loop.
#pragma once

#include "platform/key_sequence.h"
#include "platform/platform.h"

#include <chrono>
#include <mutex>
#include <optional>
#include <span>

struct _XDisplay;

namespace veloro::platform {

class X11Display {
 public:
  // The watcher and the main thread both speak Xlib: this must come before
  // any other Xlib call of the process, GTK's included.
  static void prepare_threads();

  X11Display();
  ~X11Display();
  X11Display(const X11Display&) = delete;
  X11Display& operator=(const X11Display&) = delete;

  std::optional<shell::PhysicalPosition> pointer();
  std::size_t send_keys(std::span<const KeyRecord> records);

 private:
  // Opens the connection if it is not open yet, at most once a second: a
  // server that refused it at start-up (a busy one can) must not leave the
  // overlay unclickable for the whole session. Called with the lock held.
  bool connected();

  std::mutex mutex_;
  _XDisplay* display_ = nullptr;
  bool has_xtest_ = false;
  bool refused_ = false;
  std::chrono::steady_clock::time_point next_attempt_{};
};

}  // namespace veloro::platform
