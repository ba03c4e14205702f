// Unbounded multi-producer, single-consumer queue. A push never waits for the
// consumer (a slow consumer makes the queue grow instead of stalling device
// capture); the consumer can wait with a deadline or take without waiting.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

namespace audio_capture {

template <typename T>
class Receiver;
template <typename T>
class Sender;

namespace channel_detail {

template <typename T>
struct State {
  std::mutex mutex;
  std::condition_variable ready;
  std::deque<T> items;
  std::size_t senders = 1;
  bool receiver_alive = true;
};

}  // namespace channel_detail

template <typename T>
std::pair<Sender<T>, Receiver<T>> make_channel() {
  auto state = std::make_shared<channel_detail::State<T>>();
  return {Sender<T>(state), Receiver<T>(state)};
}

// A producer end. Copies are further producers; the queue closes once every
// producer is gone and the consumer has taken what was left.
template <typename T>
class Sender {
 public:
  Sender(const Sender& other) : state_(other.state_) {
    if (state_) {
      std::lock_guard lock(state_->mutex);
      ++state_->senders;
    }
  }
  Sender(Sender&& other) noexcept = default;
  Sender& operator=(Sender other) noexcept {
    std::swap(state_, other.state_);
    return *this;
  }
  ~Sender() { reset(); }

  // False, and the item dropped, when the consumer end is gone.
  bool push(T item) const {
    {
      std::lock_guard lock(state_->mutex);
      if (!state_->receiver_alive) return false;
      state_->items.push_back(std::move(item));
    }
    state_->ready.notify_one();
    return true;
  }

  void reset() {
    if (!state_) return;
    bool last = false;
    {
      std::lock_guard lock(state_->mutex);
      last = --state_->senders == 0;
    }
    if (last) state_->ready.notify_one();
    state_.reset();
  }

 private:
  friend std::pair<Sender, Receiver<T>> make_channel<T>();
  explicit Sender(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  std::shared_ptr<channel_detail::State<T>> state_;
};

enum class RecvStatus { item, timeout, closed };

template <typename T>
struct Received {
  RecvStatus status;
  std::optional<T> item;  // set when status is item
};

template <typename T>
class Receiver {
 public:
  Receiver(Receiver&&) noexcept = default;
  Receiver& operator=(Receiver&&) noexcept = default;
  Receiver(const Receiver&) = delete;
  Receiver& operator=(const Receiver&) = delete;

  // Releasing the consumer end drops what is queued and turns later pushes away.
  ~Receiver() {
    if (!state_) return;
    std::deque<T> dropped;
    std::lock_guard lock(state_->mutex);
    state_->receiver_alive = false;
    dropped.swap(state_->items);
  }

  Received<T> recv_until(std::chrono::steady_clock::time_point deadline) {
    std::unique_lock lock(state_->mutex);
    const bool woken = state_->ready.wait_until(
        lock, deadline, [&] { return !state_->items.empty() || state_->senders == 0; });
    if (!state_->items.empty()) return {RecvStatus::item, take(lock)};
    return {woken ? RecvStatus::closed : RecvStatus::timeout, std::nullopt};
  }

  std::optional<T> try_recv() {
    std::unique_lock lock(state_->mutex);
    if (state_->items.empty()) return std::nullopt;
    return take(lock);
  }

 private:
  friend std::pair<Sender<T>, Receiver> make_channel<T>();
  explicit Receiver(std::shared_ptr<channel_detail::State<T>> state) : state_(std::move(state)) {}

  T take(std::unique_lock<std::mutex>&) {
    T item = std::move(state_->items.front());
    state_->items.pop_front();
    return item;
  }

  std::shared_ptr<channel_detail::State<T>> state_;
};

}  // namespace audio_capture
