// Sets the shell up (its web contexts and settings) and runs the main loop.
#include "shell/gtk/gtk_shell.h"

#include "log_targets.h"
#include "shell/gtk/gtk_shell_class.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/private_directory.h"
#include "shell/gtk/samples_channel.h"
#include "shell/gtk/samples_message.h"
#include "shell/gtk/shortcuts.h"
#include "shell/gtk/window_icons.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace veloro::shell::gtk {
namespace {

// GTK reads GDK_GL once, at its start: frames handed over in shared memory
// are laid over what the overlay held, which a compositing manager started
// later shows as traces where something moved or closed.
void warn_of_late_compositing(GdkScreen* screen, gpointer) {
  const char* gl = g_getenv("GDK_GL");
  if (!gdk_screen_is_composited(screen) || gl == nullptr || std::strstr(gl, "disable") == nullptr) return;
  shell_log().warn(
      "um gerenciador de composição começou depois do Veloro: o overlay já está transparente, mas o que se move "
      "ou fecha nele pode deixar rastros até o Veloro ser aberto de novo");
}

std::string data_directory(const Identity& identity, const char* base) {
  return std::string(base) + "/" + identity.identifier;
}

struct GFree {
  void operator()(gpointer p) const { g_free(p); }
};

// Where the web-process extension lives: lib/veloro-desktop/web-extensions
// beside the executable's directory, which is under /usr/lib once installed
// and at the top of a build tree. WebKit loads every module in it.
std::string web_extension_directory() {
  std::unique_ptr<char, GFree> exe(g_file_read_link("/proc/self/exe", nullptr));
  if (!exe) return {};
  std::unique_ptr<char, GFree> dir(g_path_get_dirname(exe.get()));
  return std::string(dir.get()) + "/../lib/veloro-desktop/web-extensions";
}

}  // namespace

GtkShell::GtkShell(const Config& config, CommandHandler handler)
    : config_(config),
      handler_(std::move(handler)),
      shortcuts_(config.global_shortcuts,
                 [this](const std::string& label, const std::string& accelerator, std::string_view state) {
                   deliver_shortcut(label, accelerator, state);
                 }) {
  const std::string data_dir = data_directory(config.identity, g_get_user_data_dir());
  const std::string cache_dir = data_directory(config.identity, g_get_user_cache_dir());
  for (const auto& dir : {data_dir, cache_dir}) {
    if (auto made = make_private_directory(dir); !made) shell_log().error("{}", made.error());
  }
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new("base-data-directory", data_dir.c_str(),
                                                                   "base-cache-directory", cache_dir.c_str(), nullptr);
  context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);
  shell_log().debug("as páginas são servidas com a política de segurança de conteúdo: {}",
                    config.content_security_policy);
  register_page_scheme(context_, config.content_security_policy);
  // The extension defines the bridge's post function only for documents
  // of this origin.
  webkit_web_context_set_web_extensions_initialization_user_data(context_,
                                                                 g_variant_new_string(config.page_origin.c_str()));
  const std::string extensions = web_extension_directory();
  samples_extension_ = g_file_test((extensions + "/" + web_extension_file).c_str(), G_FILE_TEST_IS_REGULAR);
  if (samples_extension_) {
    webkit_web_context_set_web_extensions_directory(context_, extensions.c_str());
  } else {
    shell_log().error("extensão do processo web ausente em {}: as páginas ficam sem a ponte com o host", extensions);
  }
  // Our own pages copy and paste from script; an outside page (the
  // checkout) must not read the user's clipboard, so it gets settings
  // without that.
  app_settings_ = page_settings(config.developer_tools);
  webkit_settings_set_javascript_can_access_clipboard(app_settings_, TRUE);
  outside_settings_ = page_settings(config.developer_tools);
  // An outside page runs in web processes of its own, which load no
  // extension of ours (so no document there gets the bridge's post
  // function, whatever its address) and keep nothing on disk, apart from
  // the application's storage.
  outside_context_ = webkit_web_context_new_ephemeral();
}

GtkShell::~GtkShell() {
  g_object_unref(outside_context_);
  g_object_unref(outside_settings_);
  g_object_unref(app_settings_);
  g_object_unref(context_);
}

WebKitSettings* GtkShell::page_settings(bool developer_tools) {
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_enable_developer_extras(settings, developer_tools);
  webkit_settings_set_enable_write_console_messages_to_stdout(settings, developer_tools);
  return settings;
}

Status GtkShell::start(const BootStep& boot) {
  std::vector<std::pair<std::shared_ptr<GtkShellWindow>, std::string>> pages;
  for (const auto& options : config_.windows) {
    auto built = build_window(options);
    if (!built) return fail(built.error());
    pages.emplace_back(std::move(built.value()), page_url(options.page));
  }
  if (auto booted = boot(*this); !booted) return booted;
  for (const auto& [window, url] : pages) {
    if (window->view()) window->load(url);
  }
  return {};
}

Status run(const Config& config, CommandHandler handler, const BootStep& boot, const std::function<void()>& at_exit) {
  gdk_set_allowed_backends("x11");
  if (!gtk_init_check(nullptr, nullptr)) return fail("não foi possível abrir o display X11 (DISPLAY não definido?)");
  adopt_main_thread();
  if (!gdk_screen_is_composited(gdk_screen_get_default())) {
    shell_log().warn(
        "a tela não tem um gerenciador de composição: o overlay não pode ser transparente, então só os painéis "
        "aparecem, sobre a área de trabalho, com cantos pretos; ative os efeitos da área de trabalho ou rode um "
        "gerenciador de composição (como picom ou xcompmgr): o overlay fica transparente assim que ele começar");
  }
  g_signal_connect(gdk_screen_get_default(), "composited-changed", G_CALLBACK(warn_of_late_compositing), nullptr);
  set_default_window_icons();
  GtkShell shell(config, std::move(handler));
  if (config.global_shortcuts) init_shortcuts();
  Status started = shell.start(boot);
  if (started && shell.has_windows()) gtk_main();
  close_main_thread();
  at_exit();
  return started;
}

}  // namespace veloro::shell::gtk
