// A frame consumer that keeps every frame and lets the test wait for them.
#pragma once

#include "audio_capture/types.h"

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <vector>

namespace audio_capture::testing {

class FrameCollector {
 public:
  // The consumer to give to start(). `before_each` runs first on every frame.
  std::function<void(AudioFrame)> consumer(std::function<void(const AudioFrame&)> before_each = {}) {
    return [this, before_each = std::move(before_each)](AudioFrame frame) {
      if (before_each) before_each(frame);
      {
        std::lock_guard lock(mutex_);
        frames_.push_back(std::move(frame));
      }
      arrived_.notify_all();
    };
  }

  std::vector<AudioFrame> frames() const {
    std::lock_guard lock(mutex_);
    return frames_;
  }

  std::vector<AudioFrame> frames_of(AudioSource source) const {
    std::vector<AudioFrame> out;
    for (auto& f : frames()) {
      if (f.source == source) out.push_back(std::move(f));
    }
    return out;
  }

  // Waits until `done` holds for the frames so far. `done` runs under the
  // collector's lock, so it must look only at the frames it is given.
  bool wait_until(const std::function<bool(const std::vector<AudioFrame>&)>& done,
                  std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return arrived_.wait_for(lock, timeout, [&] { return done(frames_); });
  }

  bool wait_for_count(std::size_t count, std::chrono::milliseconds timeout) const {
    return wait_until([count](const auto& frames) { return frames.size() >= count; }, timeout);
  }

 private:
  mutable std::mutex mutex_;
  mutable std::condition_variable arrived_;
  std::vector<AudioFrame> frames_;
};

}  // namespace audio_capture::testing
