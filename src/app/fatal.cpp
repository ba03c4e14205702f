#include "app/fatal.h"

#include "log/log.h"

#include <cstdlib>

namespace veloro::app {

void fatal(const std::string& message) {
  static const log::Target target("veloro_desktop");
  target.error("{}", message);
  spdlog::shutdown();
  std::_Exit(fatal_exit_status);
}

}  // namespace veloro::app
