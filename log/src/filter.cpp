#include "log/filter.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace veloro::log {
namespace {

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<Level> parse_level(std::string_view text) {
  std::string lower(text);
  std::transform(lower.begin(), lower.end(), lower.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (lower == "off") return Level::off;
  if (lower == "error") return Level::error;
  if (lower == "warn") return Level::warn;
  if (lower == "info") return Level::info;
  if (lower == "debug") return Level::debug;
  if (lower == "trace") return Level::trace;
  return std::nullopt;
}

bool valid_target(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](unsigned char c) {
    return std::isalnum(c) || c == '_' || c == ':' || c == '-' || c == '.';
  });
}

bool covers(std::string_view prefix, std::string_view target) {
  if (!target.starts_with(prefix)) return false;
  return target.size() == prefix.size() || target.substr(prefix.size()).starts_with("::");
}

}  // namespace

Filter parse_filter(std::string_view text) {
  Filter filter;
  while (!text.empty()) {
    const auto comma = text.find(',');
    const std::string_view item = trim(text.substr(0, comma));
    text = comma == std::string_view::npos ? std::string_view{} : text.substr(comma + 1);
    if (item.empty()) continue;
    const auto eq = item.find('=');
    if (eq == std::string_view::npos) {
      if (auto level = parse_level(item)) {
        filter.directives.push_back({"", *level});
      } else if (valid_target(item)) {
        filter.directives.push_back({std::string(item), Level::trace});
      } else {
        filter.malformed.emplace_back(item);
      }
      continue;
    }
    const std::string_view target = trim(item.substr(0, eq));
    const auto level = parse_level(trim(item.substr(eq + 1)));
    if (!level || !valid_target(target)) {
      filter.malformed.emplace_back(item);
      continue;
    }
    filter.directives.push_back({std::string(target), *level});
  }
  return filter;
}

Level Filter::level_for(std::string_view target) const {
  Level level = Level::info;
  std::size_t best = 0;
  for (const auto& d : directives) {
    if (d.target.empty()) {
      if (best == 0) level = d.level;
      continue;
    }
    if (covers(d.target, target) && d.target.size() >= best) {
      best = d.target.size();
      level = d.level;
    }
  }
  return level;
}

}  // namespace veloro::log
