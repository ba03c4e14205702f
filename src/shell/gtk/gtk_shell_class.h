// The shell's one object on GTK: its web contexts, its windows and what each
// page has subscribed to. Its members are spread over files by concern:
// gtk_shell.cpp (set-up and the main loop), window_registry.cpp,
// page_events.cpp (events and shortcuts to pages), bridge_dispatch.cpp
// (calls from pages) and navigation_policy.cpp.
#pragma once

#include "shell/config.h"
#include "shell/event_subscriptions.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/page_samples.h"
#include "shell/gtk/pending_reply.h"
#include "shell/gtk/shortcuts.h"
#include "shell/page_request.h"
#include "shell/shell.h"

#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace veloro::shell::gtk {

// A page that stops taking frames keeps about a second of audio waiting for
// it beyond what its channel holds; the rest is dropped.
inline constexpr double backlog_seconds = 1.0;

class GtkShell final : public Shell {
 public:
  GtkShell(const Config& config, CommandHandler handler);
  ~GtkShell() override;

  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  WindowRef window(std::string_view label) const override { return find(label); }
  Result<WindowRef> create_window(const WindowOptions& options) override;
  Status emit(std::string_view event, std::string payload) override;
  Status emit_samples(std::string_view event, const SamplesPayload& payload) override;
  bool has_listeners(std::string_view event) const override { return subscriptions_.anyone(event); }

  // Delivers a shortcut's press or release to the page that registered it.
  void deliver_shortcut(const std::string& label, const std::string& accelerator, std::string_view state);

  // The start-up pages load only once the boot step has given their windows
  // their final geometry, so that each page's first layout, and whatever it
  // computes from its viewport at load, sees that geometry.
  Status start(const BootStep& boot);

  bool has_windows() const;

 private:
  // The window's share of the sample events, from its creation to its end.
  std::shared_ptr<PageSamples> samples_of(std::string_view label) const;
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data);
  std::shared_ptr<GtkShellWindow> find(std::string_view label) const;
  static WebKitSettings* page_settings(bool developer_tools);
  std::string page_url(const Page& page) const;
  // Builds the window and its view without loading its page.
  Result<std::shared_ptr<GtkShellWindow>> build_window(const WindowOptions& options);
  void forget(const std::string& label);
  static GtkShell& shell_of(WebKitWebView* view);
  static void refuse_navigation(const GtkShellWindow& window, WebKitPolicyDecision* decision, const char* uri);
  static gboolean on_app_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data);
  static gboolean on_outside_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data);
  void handle_message(GtkShellWindow& window, WebKitUserMessage* message);
  void route(GtkShellWindow& window, PageRequest request, Responder respond);
  static Result<std::string> answer(const Status& status);
  static Result<std::string> window_op(GtkShellWindow& window, const std::string& op);

  Config config_;
  CommandHandler handler_;
  WebKitWebContext* context_ = nullptr;
  WebKitWebContext* outside_context_ = nullptr;
  WebKitSettings* app_settings_ = nullptr;
  WebKitSettings* outside_settings_ = nullptr;
  bool samples_extension_ = false;
  mutable std::mutex windows_mutex_;
  std::map<std::string, std::shared_ptr<GtkShellWindow>, std::less<>> windows_;
  EventSubscriptions subscriptions_;
  Shortcuts shortcuts_;
  mutable std::mutex samples_mutex_;
  std::map<std::string, std::shared_ptr<PageSamples>, std::less<>> samples_;
};

// Where each view keeps its shell, for the signal handlers.
inline constexpr const char* shell_key = "veloro-shell";

}  // namespace veloro::shell::gtk
