/*
 * Keeps, under one mutex, a map from each event to the set of windows listening for it. Both ways
 * of removing erase an event once its set is empty, so the presence of a key is enough to say that
 * somebody listens.
 */
#include "shell/event_subscriptions.h"

namespace veloro::shell {

void EventSubscriptions::add(const std::string& window, const std::string& event) {
  std::lock_guard lock(mutex_);
  // Adding the same pair twice leaves one entry, so a single remove ends it.
  by_event_[event].insert(window);
}

void EventSubscriptions::remove(const std::string& window, const std::string& event) {
  std::lock_guard lock(mutex_);
  const auto it = by_event_.find(event);
  if (it == by_event_.end()) return;
  it->second.erase(window);
  if (it->second.empty()) by_event_.erase(it);
}

void EventSubscriptions::drop_window(const std::string& window) {
  std::lock_guard lock(mutex_);
  for (auto it = by_event_.begin(); it != by_event_.end();) {
    it->second.erase(window);
    it = it->second.empty() ? by_event_.erase(it) : std::next(it);
  }
}

bool EventSubscriptions::anyone(std::string_view event) const {
  std::lock_guard lock(mutex_);
  return by_event_.find(event) != by_event_.end();
}

std::vector<std::string> EventSubscriptions::listeners(std::string_view event) const {
  std::lock_guard lock(mutex_);
  const auto it = by_event_.find(event);
  if (it == by_event_.end()) return {};
  return {it->second.begin(), it->second.end()};
}

}  // namespace veloro::shell
