// Filter directives: "info,veloro_desktop::audio_bridge=warn". A bare level
// sets the default; "target=level" applies to that target and every target
// below it ("a" covers "a::b"); the longest matching prefix wins.
#pragma once

#include "log/log.h"

#include <string>
#include <string_view>
#include <vector>

namespace veloro::log {

struct Directive {
  std::string target;  // empty: the default
  Level level;
};

struct Filter {
  std::vector<Directive> directives;
  std::vector<std::string> malformed;

  Level level_for(std::string_view target) const;
};

Filter parse_filter(std::string_view text);

}  // namespace veloro::log
