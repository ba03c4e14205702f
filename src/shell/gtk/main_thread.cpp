#include "shell/gtk/main_thread.h"

#include <glib.h>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

namespace veloro::shell::gtk {
namespace {

std::thread::id main_id;
std::atomic<bool> closed{false};

// One lock and signal for every waiting caller: such waits are rare (a
// switch of the overlay's input region), so they need not scale.
std::mutex wait_mutex;
std::condition_variable wait_signal;

struct Call {
  std::function<Status()> task;
  bool done = false;
  Status outcome;
};

using Task = std::function<void()>;

gboolean run_posted(gpointer data) {
  if (!closed) (*static_cast<Task*>(data))();
  return G_SOURCE_REMOVE;
}

void drop_posted(gpointer data) { std::unique_ptr<Task>(static_cast<Task*>(data)).reset(); }

}  // namespace

void adopt_main_thread() { main_id = std::this_thread::get_id(); }

bool on_main_thread() { return std::this_thread::get_id() == main_id; }

void post_to_main(std::function<void()> task) {
  if (closed) return;
  auto owned = std::make_unique<Task>(std::move(task));
  g_idle_add_full(G_PRIORITY_DEFAULT, run_posted, owned.release(), drop_posted);
}

Status run_on_main(const std::function<Status()>& task) {
  if (on_main_thread()) return task();
  auto call = std::make_shared<Call>();
  call->task = task;
  post_to_main([call] {
    Status outcome = call->task();
    {
      std::lock_guard lock(wait_mutex);
      call->outcome = std::move(outcome);
      call->done = true;
    }
    wait_signal.notify_all();
  });
  std::unique_lock lock(wait_mutex);
  wait_signal.wait(lock, [&] { return call->done || closed; });
  if (!call->done) return fail("o shell foi encerrado");
  return call->outcome;
}

void close_main_thread() {
  {
    std::lock_guard lock(wait_mutex);
    closed = true;
  }
  wait_signal.notify_all();
}

}  // namespace veloro::shell::gtk
