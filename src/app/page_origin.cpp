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

bool local_connections() {
#if defined(VELORO_DEV_SERVER) || defined(VELORO_LOCAL_CONNECTIONS)
  return true;
#else
  return false;
#endif
}

}  // namespace veloro::app
