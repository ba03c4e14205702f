#pragma once

#include <string>
#include <string_view>

namespace veloro::app {

struct PolicyHosts {
  std::string_view product_domain;
  std::string_view api_host;
  std::string_view staging_api_host;
  std::string_view stt_streaming_url;
  std::string_view gateway_base_url;
};

// The one policy every page is served with. Pages reach the product's hosts
// and the gateway and speech stream the build is configured with, at their
// own scheme (a build against the gateway on this machine reaches exactly
// that gateway). Only a development build (`local_connections`) lets pages
// reach any server on the local machine, where the development server and the
// stand-ins run.
std::string content_security_policy(const PolicyHosts& hosts, bool local_connections);

}  // namespace veloro::app
