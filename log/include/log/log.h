// Logging with targets: every record has a level and a target (the module
// path, e.g. "veloro_desktop::audio_bridge"). Records go to standard error;
// the threshold comes from filter directives (VELORO_LOG) and colouring from
// VELORO_LOG_STYLE.
#pragma once

#include <spdlog/spdlog.h>

#include <memory>
#include <string>
#include <string_view>
#include <utility>

namespace veloro::log {

enum class Level { off, error, warn, info, debug, trace };

// A named source of records. Cheap to keep as a function-local static; the
// threshold is settled by init() and looked up once per target.
class Target {
 public:
  explicit Target(std::string name);

  bool enabled(Level level) const;

  template <typename... Args>
  void error(fmt::format_string<Args...> f, Args&&... args) const {
    logger_->error(f, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void warn(fmt::format_string<Args...> f, Args&&... args) const {
    logger_->warn(f, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void info(fmt::format_string<Args...> f, Args&&... args) const {
    logger_->info(f, std::forward<Args>(args)...);
  }
  template <typename... Args>
  void debug(fmt::format_string<Args...> f, Args&&... args) const {
    logger_->debug(f, std::forward<Args>(args)...);
  }

 private:
  std::shared_ptr<spdlog::logger> logger_;
};

// Reads the two environment variables and applies them to every target, past
// and future. A malformed directive is reported once and ignored.
void init();

// The same, from explicit values (tests). `style` is "auto", "always" or "never".
void init(std::string_view directives, std::string_view style);

}  // namespace veloro::log
