#pragma once

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace veloro::app {

// A small pool of worker threads for the commands that must not hold up the
// main loop. Tasks still queued when the pool is destroyed are dropped.
//
// Stopping is a flag under the pool's own lock rather than a stop_token:
// GCC 12's stop_token waits through std::atomic::wait, which can deadlock
// where the system offers no futex (GCC bug 106183), as on Windows.
class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool();
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work();

  std::mutex mutex_;
  std::condition_variable ready_;
  std::deque<std::function<void()>> tasks_;
  bool stopping_ = false;
  std::vector<std::thread> workers_;
};

}  // namespace veloro::app
