#include "app/content_security_policy.h"

namespace veloro::app {
namespace {

// The host (with its port, if any) of an absolute URL.
std::string_view authority_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end != std::string_view::npos) url.remove_prefix(scheme_end + 3);
  const auto end = url.find_first_of("/?#");
  if (end != std::string_view::npos) url = url.substr(0, end);
  const auto at = url.rfind('@');
  if (at != std::string_view::npos) url.remove_prefix(at + 1);
  return url;
}

// "scheme://host:port" of an absolute URL; empty without a scheme.
std::string origin_of(std::string_view url) {
  const auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos) return {};
  return std::string(url.substr(0, scheme_end)) + "://" + std::string(authority_of(url));
}

}  // namespace

std::string content_security_policy(const PolicyHosts& hosts, bool local_connections) {
  const std::string www = "www." + std::string(hosts.product_domain);
  const std::string domain(hosts.product_domain);
  std::string connect = "connect-src 'self'";
  for (const std::string& origin : {
           "https://" + www,
           "wss://" + www,
           "https://" + domain,
           "wss://" + domain,
           "https://" + std::string(hosts.api_host),
           "https://" + std::string(hosts.staging_api_host),
           origin_of(hosts.stt_streaming_url),
           origin_of(hosts.gateway_base_url),
       }) {
    if (origin.empty() || (connect + " ").find(" " + origin + " ") != std::string::npos) continue;
    connect += " " + origin;
  }
  if (local_connections) connect += " http://localhost:* ws://localhost:* http://127.0.0.1:* ws://127.0.0.1:*";
  // default-src covers none of these: no plug-ins, no <base> that re-points
  // the pages' relative addresses, no form that posts anywhere, and no page
  // of anyone else's that frames ours.
  return "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; "
         "font-src 'self' data:; " +
         connect + "; object-src 'none'; base-uri 'none'; form-action 'none'; frame-ancestors 'none'";
}

}  // namespace veloro::app
