#include "platform/linux/open_url.h"

#include <gio/gio.h>

namespace veloro::platform {

Status open_with_default_handler(const std::string& url) {
  GError* error = nullptr;
  if (g_app_info_launch_default_for_uri(url.c_str(), nullptr, &error)) return {};
  std::string text = error ? error->message : "não foi possível abrir o endereço";
  g_clear_error(&error);
  return fail(std::move(text));
}

}  // namespace veloro::platform
