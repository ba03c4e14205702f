#include "app/fatal.h"

#include "log_targets.h"

#include <cstdlib>

namespace veloro::app {

void fatal(const std::string& message) {
  host_log().error("{}", message);
  spdlog::shutdown();
  std::_Exit(fatal_exit_status);
}

}  // namespace veloro::app
