// The shell's windows: built with their views, found by label, forgotten
// when GTK destroys them.
#include "log_targets.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/gtk_shell_class.h"
#include "shell/gtk/main_thread.h"
#include "shell/label.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>

namespace veloro::shell::gtk {

Result<WindowRef> GtkShell::create_window(const WindowOptions& options) {
  return run_on_main<WindowRef>([&]() -> Result<WindowRef> {
    auto built = build_window(options);
    if (!built) return fail(built.error());
    built.value()->load(page_url(options.page));
    return WindowRef(built.value());
  });
}

bool GtkShell::has_windows() const {
  std::lock_guard lock(windows_mutex_);
  return !windows_.empty();
}

std::shared_ptr<GtkShellWindow> GtkShell::find(std::string_view label) const {
  std::lock_guard lock(windows_mutex_);
  const auto it = windows_.find(label);
  return it == windows_.end() ? nullptr : it->second;
}

std::string GtkShell::page_url(const Page& page) const {
  return page.kind == Page::Kind::app ? config_.page_origin + "/" + page.location : page.location;
}

Result<std::shared_ptr<GtkShellWindow>> GtkShell::build_window(const WindowOptions& options) {
  if (auto valid = check_label(options.label); !valid) return fail(valid.error());
  if (find(options.label)) return fail("já existe uma janela com o rótulo '" + options.label + "'");

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  // Only windows of the capability showing the application's own pages get
  // the bridge; an outside page has no way to post to the host at all.
  const bool bridged = config_.capability.covers(options.label) && options.page.kind == Page::Kind::app;
  if (bridged) {
    const std::string source = bridge_script(options.label, config_.page_origin);
    WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
    webkit_user_content_manager_add_script(content, script);
    webkit_user_script_unref(script);
  }
  WebKitWebContext* context = options.page.kind == Page::Kind::app ? context_ : outside_context_;
  auto* view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, "settings",
                   options.page.kind == Page::Kind::app ? app_settings_ : outside_settings_, nullptr));
  g_object_unref(content);
  g_object_set_data(G_OBJECT(view), shell_key, this);

  const std::string label = options.label;
  auto window = std::make_shared<GtkShellWindow>(options, view, [this, label] { forget(label); });
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), window.get());
  if (options.page.kind == Page::Kind::app) {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_app_policy), window.get());
  } else {
    g_signal_connect(view, "decide-policy", G_CALLBACK(on_outside_policy), window.get());
  }
  // A link or a file dropped on a page would load in its window: no window
  // takes drops at all.
  gtk_drag_dest_unset(GTK_WIDGET(view));
  g_signal_connect(view, "user-message-received", G_CALLBACK(on_user_message), window.get());
  {
    std::lock_guard lock(samples_mutex_);
    samples_.emplace(label, std::make_shared<PageSamples>(backlog_seconds));
  }
  {
    std::lock_guard lock(windows_mutex_);
    windows_.emplace(label, window);
  }
  return window;
}

// GTK destroyed the window: it takes nothing more with it, and the process
// ends with the last one (hidden windows count as open).
void GtkShell::forget(const std::string& label) {
  subscriptions_.drop_window(label);
  {
    std::lock_guard lock(samples_mutex_);
    samples_.erase(label);
  }
  shortcuts_.drop_window(label);
  {
    std::lock_guard lock(windows_mutex_);
    windows_.erase(label);
  }
  if (!has_windows()) gtk_main_quit();
}

GtkShell& GtkShell::shell_of(WebKitWebView* view) {
  return *static_cast<GtkShell*>(g_object_get_data(G_OBJECT(view), shell_key));
}

}  // namespace veloro::shell::gtk
