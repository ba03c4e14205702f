#include "app/page_origin.h"

#include "shell/config.h"

namespace veloro::app {

std::string_view page_origin() {
#ifdef VELORO_DEV_SERVER
  return "http://localhost:1420";
#else
  return shell::bundle_origin;
#endif
}

}  // namespace veloro::app
