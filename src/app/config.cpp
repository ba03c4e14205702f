#include "app/config.h"

#include "app/content_security_policy.h"
#include "app/fatal.h"
#include "app/page_origin.h"
#include "platform/thread.h"
#include "url/checkout_rule.h"
#include "veloro/settings.h"

#include <exception>
#include <optional>
#include <string>

namespace veloro::app {
namespace {

shell::WindowOptions login_window() {
  shell::WindowOptions w;
  w.label = "login";
  w.page = shell::Page::app("login.html");
  w.title = "Entrar no Veloro";
  w.inner_size = {880, 580};
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = true;
  w.focused = true;
  w.transparent = true;
  w.visible = true;
  w.decorations = false;
  w.always_on_top = false;
  w.skip_taskbar = false;
  w.shadow = false;
  return w;
}

shell::WindowOptions overlay_window() {
  shell::WindowOptions w;
  w.label = "overlay";
  w.page = shell::Page::app("index.html");
  w.title = "Veloro";
  w.inner_size = {480, 640};
  w.position = shell::LogicalPosition{40, 40};
  w.resizable = false;
  w.maximizable = false;
  w.minimizable = false;
  w.focused = false;
  w.transparent = true;
  w.visible = false;
  w.decorations = false;
  w.always_on_top = true;
  w.skip_taskbar = true;
  w.shadow = false;
  return w;
}

shell::Capability capability() {
  return {
      "veloro-desktop",
      "Vel Oro — copiloto de IA ao vivo (overlay invisivel + motor do copiloto). F-103/F-104.",
      {"overlay", "login", "grupos", "grupo-*"},
      // Only what the bridge asks for: a grant no call checks would promise
      // the pages an operation they cannot reach.
      {
          "core:default",
          std::string(shell::permission::window_close),
          std::string(shell::permission::window_hide),
          std::string(shell::permission::window_minimize),
          std::string(shell::permission::window_show),
          std::string(shell::permission::shortcut_register),
          std::string(shell::permission::shortcut_unregister),
      },
  };
}

}  // namespace

shell::WindowOptions grupos_window() {
  shell::WindowOptions w;
  w.label = "grupos";
  w.page = shell::Page::app("grupos.html");
  w.title = "Vel Oro — Grupos de abas";
  w.inner_size = {760, 640};
  w.min_size = shell::LogicalSize{340, 460};
  w.visible = false;
  return w;
}

shell::Config build_config() {
  shell::Config config;
  config.identity = {"Vel Oro", "0.1.0", "com.veloro.desktop",
                     {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.ico"}};
  config.windows = {login_window(), overlay_window(), grupos_window()};
  config.content_security_policy = content_security_policy({
      settings::product_domain,
      settings::api_host,
      settings::staging_api_host,
      settings::stt_streaming_url,
      settings::gateway_base_url,
  }, local_connections());
  config.capability = capability();
  config.outside_navigation = [](std::string_view url) {
    return url::check_checkout_url(url, settings::checkout_host, settings::product_domain).ok();
  };
  // The facility is the pages'; the host registers no shortcut of its own.
  config.global_shortcuts = true;
  config.page_origin = std::string(page_origin());
  config.developer_tools = config.page_origin != shell::bundle_origin;
  return config;
}

shell::Config build_config_on_startup_thread() {
  constexpr std::size_t stack_size = 8 * 1024 * 1024;
  std::optional<shell::Config> config;
  std::string error;
  const auto ran = platform::run_with_stack(stack_size, [&] {
    try {
      config = build_config();
    } catch (const std::exception& e) {
      error = e.what();
    }
  });
  if (!ran) fatal("falha ao criar a thread de inicialização: " + ran.error());
  if (!config) fatal("a thread de inicialização falhou: " + error);
  return std::move(*config);
}

}  // namespace veloro::app
