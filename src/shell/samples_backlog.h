// What one page has yet to take of a stream of sample events. A page that
// stops reading (a busy script, a debugger) must not make the host, or its
// web process, hold audio without end: a few sends are in flight at a time,
// the rest wait here, and beyond a limit the oldest are dropped. The frames
// carry their timestamps, so the page sees the gap.
#pragma once

#include <deque>
#include <optional>
#include <utility>

namespace veloro::shell {

template <class T>
class SamplesBacklog {
 public:
  // `limit` bounds the seconds of audio held, waiting and in flight together;
  // `in_flight` bounds those sent and not yet acknowledged.
  SamplesBacklog(double limit, double in_flight) : limit_(limit), in_flight_limit_(in_flight) {}

  // Queues the item, dropping the oldest waiting ones beyond the limit.
  // Answers true when this push began a stall: the first drop since the page
  // last caught up, which is worth one warning.
  bool push(T item, double seconds) {
    waiting_.emplace_back(std::move(item), seconds);
    waiting_seconds_ += seconds;
    bool dropped = false;
    while (in_flight_ + waiting_seconds_ > limit_ && !waiting_.empty()) {
      waiting_seconds_ -= waiting_.front().second;
      waiting_.pop_front();
      dropped = true;
    }
    if (waiting_.empty()) waiting_seconds_ = 0;
    const bool began = dropped && !stalled_;
    stalled_ = stalled_ || dropped;
    return began;
  }

  // The next item to send, once the page has room for it; its seconds count
  // as in flight until acknowledged. One is always let through to a page
  // with nothing in flight, however long it is.
  std::optional<std::pair<T, double>> take() {
    if (waiting_.empty()) return std::nullopt;
    const double seconds = waiting_.front().second;
    if (in_flight_ > 0 && in_flight_ + seconds > in_flight_limit_) return std::nullopt;
    auto item = std::move(waiting_.front());
    waiting_.pop_front();
    waiting_seconds_ = waiting_.empty() ? 0 : waiting_seconds_ - seconds;
    in_flight_ += seconds;
    return item;
  }

  // The page took an item sent earlier (or will never answer for it).
  void acknowledge(double seconds) {
    in_flight_ = in_flight_ > seconds ? in_flight_ - seconds : 0;
    if (waiting_.empty()) stalled_ = false;
  }

  double held_seconds() const { return in_flight_ + waiting_seconds_; }

 private:
  double limit_;
  double in_flight_limit_;
  std::deque<std::pair<T, double>> waiting_;
  double waiting_seconds_ = 0;
  double in_flight_ = 0;
  bool stalled_ = false;
};

}  // namespace veloro::shell
