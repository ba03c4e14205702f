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
class TaskPool {
 public:
  explicit TaskPool(unsigned threads);
  ~TaskPool() = default;
  TaskPool(const TaskPool&) = delete;
  TaskPool& operator=(const TaskPool&) = delete;

  void submit(std::function<void()> task);

 private:
  void work(const std::stop_token& stop);

  std::mutex mutex_;
  std::condition_variable_any ready_;
  std::deque<std::function<void()>> tasks_;
  std::vector<std::jthread> workers_;
};

}  // namespace veloro::app
