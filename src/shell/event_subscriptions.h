#pragma once

#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace veloro::shell {

// Which windows' pages listen for which events. Emitting checks here first,
// from any thread, so an event nobody listens for costs one lookup.
class EventSubscriptions {
 public:
  void add(const std::string& window, const std::string& event);
  void remove(const std::string& window, const std::string& event);
  // A window whose page was replaced or closed listens to nothing.
  void drop_window(const std::string& window);

  bool anyone(std::string_view event) const;
  std::vector<std::string> listeners(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::map<std::string, std::set<std::string>, std::less<>> by_event_;
};

}  // namespace veloro::shell
