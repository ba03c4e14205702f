// The click-through watcher, for a platform without input regions: about 60
// times a second it decides whether the pointer should reach the overlay
// (over a reported region, or while the page holds a pointer lock) and
// switches the window only when that changes.
#pragma once

#include "app/states.h"
#include "platform/platform.h"
#include "shell/shell.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace veloro::app {

// Whether the page point (px, py) lies in the region, edges included. Any
// comparison with NaN fails, so such a region or point never matches.
bool region_contains(const InteractiveRect& r, double px, double py);

class ClickThroughWatcher {
 public:
  static constexpr std::chrono::milliseconds period{16};

  ClickThroughWatcher(ClickThroughState& state, platform::Platform& platform) : state_(state), platform_(platform) {}
  ~ClickThroughWatcher() { stop(); }
  ClickThroughWatcher(const ClickThroughWatcher&) = delete;
  ClickThroughWatcher& operator=(const ClickThroughWatcher&) = delete;

  // Whether the overlay should receive the pointer now.
  bool desired(const shell::Window& overlay) const;

  // One pass: decide, and switch the window if the decision changed.
  void pass(shell::Shell& shell);

  // Runs passes on a thread of its own until stop(), which must come before
  // the shell goes away.
  Status start(shell::Shell& shell);
  void stop();

  bool interactive() const { return interactive_; }

 private:
  ClickThroughState& state_;
  platform::Platform& platform_;
  // What the watcher believes the overlay does; it never reads the flag back.
  bool interactive_ = false;
  // A flag under a lock of the watcher's own rather than a stop_token, for
  // the reason given in app/task_pool.h.
  std::mutex stop_mutex_;
  std::condition_variable stop_requested_;
  bool stopping_ = false;
  std::thread thread_;
};

}  // namespace veloro::app
