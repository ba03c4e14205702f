// The host's managed states: created once at start-up, before any window,
// and kept for the life of the process. Locks are held for one read or one
// replacement, never while calling out.
#pragma once

#include "app/interactive_rect.h"
#include "audio_bridge/audio_bridge.h"
#include "app/stealth_state.h"

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

namespace veloro::app {

struct SessionState {
  // Serialises the session commands on the task pool.
  std::mutex lock;
  std::optional<std::uint64_t> started_at_ms;
};

class StealthStateStore {
 public:
  std::optional<StealthState> current() const {
    std::lock_guard guard(mutex_);
    return current_;
  }
  void replace(StealthState state) {
    std::lock_guard guard(mutex_);
    current_ = state;
  }

 private:
  mutable std::mutex mutex_;
  std::optional<StealthState> current_;
};

struct AuthGateState {
  std::atomic<bool> logged_in{false};
};

class ClickThroughState {
 public:
  void replace_rects(std::vector<InteractiveRect> rects) {
    std::lock_guard guard(mutex_);
    rects_.swap(rects);
  }
  std::vector<InteractiveRect> rects() const {
    std::lock_guard guard(mutex_);
    return rects_;
  }
  // Runs `test` over the regions while holding the lock, without copying.
  template <class Test>
  bool any_rect(Test test) const {
    std::lock_guard guard(mutex_);
    for (const auto& r : rects_) {
      if (test(r)) return true;
    }
    return false;
  }

  std::atomic<bool> pointer_locked{false};

 private:
  mutable std::mutex mutex_;
  std::vector<InteractiveRect> rects_;
};

struct States {
  SessionState session;
  // Starts the audio worker thread; throws std::system_error if it cannot.
  audio_bridge::AudioBridgeState audio_bridge;
  StealthStateStore stealth;
  AuthGateState auth_gate;
  ClickThroughState click_through;
};

}  // namespace veloro::app
