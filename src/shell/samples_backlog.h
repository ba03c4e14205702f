// What one page has yet to take of a stream of sample events. A page that
// stops reading (a busy script, a debugger) must not make the host, or its
// web process, hold audio without end: what its channel has no room for
// waits here, and beyond a limit the oldest is dropped. The frames carry
// their timestamps, so the page sees the gap.
#pragma once

#include <deque>
#include <utility>

namespace veloro::shell {

template <class T>
class SamplesBacklog {
 public:
  // `limit` bounds the seconds of audio waiting.
  explicit SamplesBacklog(double limit) : limit_(limit) {}

  // Queues the item, dropping the oldest waiting ones beyond the limit.
  // Answers true when this push began a stall: the first drop since the page
  // last caught up, which is worth one warning.
  bool push(T item, double seconds) {
    waiting_.emplace_back(std::move(item), seconds);
    waiting_seconds_ += seconds;
    bool dropped = false;
    while (waiting_seconds_ > limit_ && !waiting_.empty()) {
      waiting_seconds_ -= waiting_.front().second;
      waiting_.pop_front();
      dropped = true;
    }
    if (waiting_.empty()) waiting_seconds_ = 0;
    const bool began = dropped && !stalled_;
    stalled_ = stalled_ || dropped;
    return began;
  }

  // The oldest item waiting, or null.
  const T* front() const { return waiting_.empty() ? nullptr : &waiting_.front().first; }

  // The front item went out.
  void pop() {
    waiting_seconds_ -= waiting_.front().second;
    waiting_.pop_front();
    if (waiting_.empty()) {
      waiting_seconds_ = 0;
      stalled_ = false;
    }
  }

  double held_seconds() const { return waiting_seconds_; }

 private:
  double limit_;
  std::deque<std::pair<T, double>> waiting_;
  double waiting_seconds_ = 0;
  bool stalled_ = false;
};

}  // namespace veloro::shell
