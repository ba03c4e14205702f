#pragma once

#include <webkit2/webkit2.h>

#include <string>

namespace veloro::shell::gtk {

// The shell's own scheme: serves the embedded bundle at veloro://app/ with
// the content security policy as a response header. Registered as secure and
// CORS-enabled so pages there behave as on an HTTPS origin.
void register_page_scheme(WebKitWebContext* context, std::string content_security_policy);

}  // namespace veloro::shell::gtk
