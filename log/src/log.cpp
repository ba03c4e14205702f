#include "log/log.h"

#include "log/filter.h"

#include <spdlog/pattern_formatter.h>
#include <spdlog/sinks/stdout_color_sinks.h>

#include <cstdlib>
#include <mutex>

namespace veloro::log {
namespace {

spdlog::level::level_enum to_spdlog(Level level) {
  switch (level) {
    case Level::off: return spdlog::level::off;
    case Level::error: return spdlog::level::err;
    case Level::warn: return spdlog::level::warn;
    case Level::info: return spdlog::level::info;
    case Level::debug: return spdlog::level::debug;
    case Level::trace: return spdlog::level::trace;
  }
  return spdlog::level::info;
}

// Shared by every target: one sink, one filter. Targets register here so a
// later init() reaches the ones created before it.
struct Registry {
  std::mutex mutex;
  std::shared_ptr<spdlog::sinks::stderr_color_sink_mt> sink =
      std::make_shared<spdlog::sinks::stderr_color_sink_mt>(spdlog::color_mode::automatic);
  Filter filter;

  Registry() {
    sink->set_formatter(std::make_unique<spdlog::pattern_formatter>(
        "[%Y-%m-%dT%H:%M:%S.%eZ %^%-5l%$ %n] %v", spdlog::pattern_time_type::utc));
  }

  std::shared_ptr<spdlog::logger> get(const std::string& name) {
    std::lock_guard lock(mutex);
    if (auto existing = spdlog::get(name)) return existing;
    auto logger = std::make_shared<spdlog::logger>(name, sink);
    logger->set_level(to_spdlog(filter.level_for(name)));
    spdlog::register_logger(logger);
    return logger;
  }

  void apply(Filter next, spdlog::color_mode mode) {
    std::lock_guard lock(mutex);
    filter = std::move(next);
    sink->set_color_mode(mode);
    spdlog::apply_all([this](const std::shared_ptr<spdlog::logger>& l) {
      l->set_level(to_spdlog(filter.level_for(l->name())));
    });
  }
};

Registry& registry() {
  static Registry r;
  return r;
}

spdlog::color_mode parse_style(std::string_view style) {
  if (style == "always") return spdlog::color_mode::always;
  if (style == "never") return spdlog::color_mode::never;
  return spdlog::color_mode::automatic;
}

const Target& self() {
  static const Target t("veloro_desktop");
  return t;
}

}  // namespace

Target::Target(std::string name) : logger_(registry().get(name)) {}

bool Target::enabled(Level level) const { return logger_->should_log(to_spdlog(level)); }

void init(std::string_view directives, std::string_view style) {
  Filter filter = parse_filter(directives);
  const auto malformed = filter.malformed;
  registry().apply(std::move(filter), parse_style(style));
  if (!malformed.empty()) {
    std::string list;
    for (const auto& m : malformed) list += (list.empty() ? "'" : ", '") + m + "'";
    self().warn("VELORO_LOG: diretivas inválidas ignoradas: {}", list);
  }
  if (!style.empty() && style != "auto" && style != "always" && style != "never") {
    self().warn("VELORO_LOG_STYLE: valor inválido ignorado: '{}' (use auto, always ou never)", style);
  }
}

void init() {
  const char* directives = std::getenv("VELORO_LOG");
  const char* style = std::getenv("VELORO_LOG_STYLE");
  init(directives ? directives : "", style ? style : "auto");
}

}  // namespace veloro::log
