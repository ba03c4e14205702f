#include "url/checkout_rule.h"

#include <string>

#include "url/whatwg_url.h"

namespace veloro::url {

namespace {

bool is_loopback(std::string_view host) { return host == "localhost" || host == "127.0.0.1"; }

bool is_on_product_domain(std::string_view host, std::string_view product_domain) {
  if (product_domain.empty()) return false;
  if (host == product_domain) return true;
  return host.size() > product_domain.size() && host.ends_with(product_domain) &&
         host[host.size() - product_domain.size() - 1] == '.';
}

bool is_allowed(const Url& url, std::string_view checkout_host, std::string_view product_domain) {
  if (!url.host) return false;
  const std::string_view host = *url.host;
  if (url.scheme == "https") {
    return (!checkout_host.empty() && host == checkout_host) || is_on_product_domain(host, product_domain) ||
           is_loopback(host);
  }
  return url.scheme == "http" && is_loopback(host);
}

}  // namespace

Result<std::string> check_checkout_url(std::string_view text, std::string_view checkout_host,
                                       std::string_view product_domain) {
  const auto url = parse(text);
  if (!url) return fail(std::string(kInvalidCheckoutUrl));
  if (!is_allowed(*url, checkout_host, product_domain)) return fail(std::string(kCheckoutUrlNotAllowed));
  return serialize(*url);
}

}  // namespace veloro::url
