#pragma once

#include <string>
#include <string_view>

namespace veloro::app {

struct PolicyHosts {
  std::string_view product_domain;
  std::string_view api_host;
  std::string_view staging_api_host;
  std::string_view stt_streaming_url;
};

// The one policy every page is served with. Only a development build
// (`local_connections`) lets pages reach servers on the local machine, where
// the development server and the stand-ins run.
std::string content_security_policy(const PolicyHosts& hosts, bool local_connections);

}  // namespace veloro::app
