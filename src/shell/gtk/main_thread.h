// Getting work onto GTK's main thread, which alone may touch GTK and WebKit.
#pragma once

#include "result.h"

#include <functional>
#include <optional>

namespace veloro::shell::gtk {

// Marks the calling thread as the main thread. Called once, before any window.
void adopt_main_thread();

bool on_main_thread();

// Queues `task` for the main loop and returns at once.
void post_to_main(std::function<void()> task);

// Runs `task` on the main thread and waits for its outcome; inline when
// already there. After the loop has ended it fails without running.
Status run_on_main(const std::function<Status()>& task);

// The same for a task with a value.
template <class T>
Result<T> run_on_main(const std::function<Result<T>()>& task) {
  std::optional<Result<T>> outcome;
  const Status ran = run_on_main([&]() -> Status {
    outcome.emplace(task());
    return {};
  });
  if (!ran) return fail(ran.error());
  return std::move(*outcome);
}

// The main loop has ended: waiting callers give up and new work is dropped.
void close_main_thread();

}  // namespace veloro::shell::gtk
