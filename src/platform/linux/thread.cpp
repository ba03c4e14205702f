#include "platform/thread.h"

#include <pthread.h>

#include <cstring>
#include <string>

namespace veloro::platform {
namespace {

void* run_work(void* arg) {
  (*static_cast<const std::function<void()>*>(arg))();
  return nullptr;
}

}  // namespace

Status run_with_stack(std::size_t stack_size, const std::function<void()>& work) {
  pthread_attr_t attr;
  pthread_attr_init(&attr);
  pthread_attr_setstacksize(&attr, stack_size);
  pthread_t thread;
  const int created = pthread_create(&thread, &attr, run_work, const_cast<std::function<void()>*>(&work));
  pthread_attr_destroy(&attr);
  if (created != 0) return fail(std::strerror(created));
  pthread_join(thread, nullptr);
  return {};
}

// Linux keeps 15 bytes of a thread name.
void name_current_thread(std::string_view name) {
  char shortened[16] = {};
  name.copy(shortened, sizeof shortened - 1);
  pthread_setname_np(pthread_self(), shortened);
}

}  // namespace veloro::platform
