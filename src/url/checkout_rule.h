// Which addresses the checkout window may show: the payment provider's
// hosted checkout and the product's own site over https, and the local
// machine for development. Only the parsed scheme and host decide, so a
// host disguised with credentials, backslashes, percent-escapes or another
// spelling of an IP address is judged by what a browser would connect to.
#pragma once

#include <string>
#include <string_view>

#include "result.h"

namespace veloro::url {

inline constexpr std::string_view kInvalidCheckoutUrl = "URL de checkout inválida";
inline constexpr std::string_view kCheckoutUrlNotAllowed = "URL não permitida para a janela de checkout";

// `checkout_host` and `product_domain` are lower-case ASCII host names, as the
// build settings give them. Answers the address as parsed and serialised: the
// one to load, since that is the one the rule judged.
Result<std::string> check_checkout_url(std::string_view text, std::string_view checkout_host,
                                       std::string_view product_domain);

}  // namespace veloro::url
