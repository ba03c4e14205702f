// The audio worker's request queue: unbounded, many senders, one receiver.
// Sending never blocks; it fails once the receiver has gone.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>

namespace veloro::audio_bridge {

template <class T>
class RequestQueue {
 public:
  bool send(T item) {
    {
      std::lock_guard lock(mutex_);
      if (closed_) return false;
      items_.push_back(std::move(item));
    }
    ready_.notify_one();
    return true;
  }

  // Waits without a time limit; nothing once the queue is closed and empty.
  std::optional<T> receive() {
    std::unique_lock lock(mutex_);
    ready_.wait(lock, [this] { return closed_ || !items_.empty(); });
    if (items_.empty()) return std::nullopt;
    T item = std::move(items_.front());
    items_.pop_front();
    return item;
  }

  // After this, send fails; receive drains what is queued, then gives nothing.
  void close() {
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
    }
    ready_.notify_all();
  }

  // The receiver is gone: queued requests are dropped unanswered.
  void abandon() {
    std::deque<T> dropped;
    {
      std::lock_guard lock(mutex_);
      closed_ = true;
      dropped.swap(items_);
    }
    ready_.notify_all();
  }

 private:
  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<T> items_;
  bool closed_ = false;
};

}  // namespace veloro::audio_bridge
