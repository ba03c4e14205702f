#include "shell/gtk/gtk_shell.h"

#include "log_targets.h"
#include "shell/accelerator.h"
#include "shell/page_request.h"
#include "shell/event_subscriptions.h"
#include "shell/gtk/bridge_message.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/gtk_window.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/page_samples.h"
#include "shell/gtk/page_scheme.h"
#include "shell/gtk/pending_reply.h"
#include "shell/gtk/private_directory.h"
#include "shell/gtk/samples_channel.h"
#include "shell/gtk/samples_message.h"
#include "shell/gtk/shortcuts.h"
#include "shell/gtk/window_icons.h"
#include "shell/excerpt.h"
#include "shell/label.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace veloro::shell::gtk {
namespace {

constexpr const char* shell_key = "veloro-shell";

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

// An event's packet for a page's channel: its name, the samples as they are,
// and its other members' JSON text, serialised once for every page.
std::shared_ptr<GVariant> samples_packet(std::string_view event, const SamplesPayload& payload) {
  const auto samples = payload.samples();
  std::string fields;
  payload.write_fields(fields);
  GVariant* children[] = {
      g_variant_new_take_string(g_strndup(event.data(), event.size())),
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, samples.data(), samples.size_bytes(), 1),
      g_variant_new_string(fields.c_str()),
  };
  std::shared_ptr<GVariant> packet(g_variant_ref_sink(g_variant_new_tuple(children, 3)), GVariantUnref{});
  g_variant_get_data(packet.get());
  return packet;
}

// A page that stops taking frames keeps about a second of audio waiting for
// it beyond what its channel holds; the rest is dropped.
constexpr double backlog_seconds = 1.0;

class GtkShell final : public Shell {
 public:
  GtkShell(const Config& config, CommandHandler handler)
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
    WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
        "base-data-directory", data_dir.c_str(), "base-cache-directory", cache_dir.c_str(), nullptr);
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
      shell_log().error("extensão do processo web ausente em {}: as páginas ficam sem a ponte com o host",
                        extensions);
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

  ~GtkShell() override {
    g_object_unref(outside_context_);
    g_object_unref(outside_settings_);
    g_object_unref(app_settings_);
    g_object_unref(context_);
  }

  GtkShell(const GtkShell&) = delete;
  GtkShell& operator=(const GtkShell&) = delete;

  WindowRef window(std::string_view label) const override { return find(label); }

  Result<WindowRef> create_window(const WindowOptions& options) override {
    return run_on_main<WindowRef>([&]() -> Result<WindowRef> {
      auto built = build_window(options);
      if (!built) return fail(built.error());
      built.value()->load(page_url(options.page));
      return WindowRef(built.value());
    });
  }

  Status emit(std::string_view event, std::string payload) override {
    if (!subscriptions_.anyone(event)) return {};
    post_to_main([this, event = std::string(event), payload = std::move(payload)] {
      const std::string script = event_delivery_script(event, payload);
      for (const auto& label : subscriptions_.listeners(event)) {
        if (const auto w = find(label)) {
          if (WebKitWebView* view = w->view()) {
            webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr,
                                                nullptr, nullptr, nullptr, nullptr);
          }
        }
      }
    });
    return {};
  }

  // Without a script to compile per event: our extension in each web process
  // reads the page's channel and hands its page a Float32Array. Written from
  // the caller's thread (the capture's), with no wake-up of the main loop.
  // Each page gets its packets through a backlog of its own, so that one
  // that stops reading holds up neither the others nor unbounded memory.
  Status emit_samples(std::string_view event, const SamplesPayload& payload) override {
    if (!samples_extension_) return Shell::emit_samples(event, payload);
    const auto labels = subscriptions_.listeners(event);
    if (labels.empty()) return {};
    const auto packet = samples_packet(event, payload);
    for (const auto& label : labels) {
      const auto page = samples_of(label);
      if (!page) continue;  // a window that is going away
      const auto pushed = page->push(packet, payload.seconds());
      if (pushed.stall_began) {
        shell_log().warn("a página da janela '{}' não acompanha {}: descartando as amostras mais antigas além de {} s",
                         label, event, backlog_seconds);
      }
      if (pushed.too_large) {
        shell_log().warn("um quadro de {} grande demais para o canal da janela '{}' foi descartado", event, label);
      }
    }
    return {};
  }

  bool has_listeners(std::string_view event) const override { return subscriptions_.anyone(event); }

  // Delivers a shortcut's press or release to the page that registered it.
  void deliver_shortcut(const std::string& label, const std::string& accelerator, std::string_view state) {
    const auto w = find(label);
    WebKitWebView* view = w ? w->view() : nullptr;
    if (!view) return;
    const std::string script = shortcut_delivery_script(accelerator, state);
    webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
  }

  // The start-up pages load only once the boot step has given their windows
  // their final geometry, so that each page's first layout, and whatever it
  // computes from its viewport at load, sees that geometry.
  Status start(const BootStep& boot) {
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

  bool has_windows() const {
    std::lock_guard lock(windows_mutex_);
    return !windows_.empty();
  }

 private:
  // The window's share of the sample events, from its creation to its end.
  std::shared_ptr<PageSamples> samples_of(std::string_view label) const {
    std::lock_guard lock(samples_mutex_);
    const auto it = samples_.find(label);
    return it == samples_.end() ? nullptr : it->second;
  }

  // A page's extension asks for its channel: one for each page its web
  // process creates, which replaces the window's earlier one.
  static gboolean on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
    if (g_strcmp0(webkit_user_message_get_name(message), bridge_message) == 0) {
      shell_of(view).handle_message(*static_cast<GtkShellWindow*>(data), message);
      return TRUE;
    }
    if (g_strcmp0(webkit_user_message_get_name(message), samples_channel_request) != 0) return FALSE;
    auto* window = static_cast<GtkShellWindow*>(data);
    auto& self = *static_cast<GtkShell*>(g_object_get_data(G_OBJECT(view), shell_key));
    auto opened = SamplesChannel::open(samples_channel_room_bytes);
    if (!opened) {
      shell_log().warn("sem canal de amostras para a janela '{}': {}", window->label(), opened.error());
      webkit_user_message_send_reply(message, webkit_user_message_new(samples_channel_request, nullptr));
      return TRUE;
    }
    webkit_user_message_send_reply(
        message, webkit_user_message_new_with_fd_list(samples_channel_request, nullptr, opened.value().peer.get()));
    if (const auto page = self.samples_of(window->label())) page->attach(std::move(opened.value().channel));
    return TRUE;
  }

  std::shared_ptr<GtkShellWindow> find(std::string_view label) const {
    std::lock_guard lock(windows_mutex_);
    const auto it = windows_.find(label);
    return it == windows_.end() ? nullptr : it->second;
  }

  static WebKitSettings* page_settings(bool developer_tools) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, developer_tools);
    webkit_settings_set_enable_write_console_messages_to_stdout(settings, developer_tools);
    return settings;
  }

  std::string page_url(const Page& page) const {
    return page.kind == Page::Kind::app ? config_.page_origin + "/" + page.location : page.location;
  }

  // Builds the window and its view without loading its page.
  Result<std::shared_ptr<GtkShellWindow>> build_window(const WindowOptions& options) {
    if (auto valid = check_label(options.label); !valid) return fail(valid.error());
    if (find(options.label)) return fail("já existe uma janela com o rótulo '" + options.label + "'");

    WebKitUserContentManager* content = webkit_user_content_manager_new();
    // Only windows of the capability showing the application's own pages get
    // the bridge; an outside page has no way to post to the host at all.
    const bool bridged = config_.capability.covers(options.label) && options.page.kind == Page::Kind::app;
    if (bridged) {
      const std::string source = bridge_script(options.label, config_.page_origin);
      WebKitUserScript* script =
          webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                 WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
      webkit_user_content_manager_add_script(content, script);
      webkit_user_script_unref(script);
    }
    WebKitWebContext* context = options.page.kind == Page::Kind::app ? context_ : outside_context_;
    auto* view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager",
                                              content, "settings",
                                              options.page.kind == Page::Kind::app ? app_settings_ : outside_settings_,
                                              nullptr));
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
  void forget(const std::string& label) {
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

  static GtkShell& shell_of(WebKitWebView* view) {
    return *static_cast<GtkShell*>(g_object_get_data(G_OBJECT(view), shell_key));
  }

  static void refuse_navigation(const GtkShellWindow& window, WebKitPolicyDecision* decision, const char* uri) {
    shell_log().warn("a janela '{}' não sai do aplicativo: navegação para '{}' recusada", window.label(),
                     excerpt(uri ? uri : "", 200));
    webkit_policy_decision_ignore(decision);
  }

  // A window of the application's pages, and every frame in it, shows only
  // the application's origin; it never opens another window.
  static gboolean on_app_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                gpointer data) {
    const auto& window = *static_cast<GtkShellWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
    if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION && uri &&
        is_app_page(uri, shell_of(view).config_.page_origin)) {
      webkit_policy_decision_use(decision);
      return TRUE;
    }
    refuse_navigation(window, decision, uri);
    return TRUE;
  }

  // An outside page's window opens no other window, and its main frame
  // shows only what the window's rule allows, judged on the response's own
  // address (after any redirect) before anything of it is shown. Its
  // sub-frames are the provider's business: a navigation policy decision
  // does not tell them from the main frame.
  static gboolean on_outside_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                    gpointer data) {
    const auto& window = *static_cast<GtkShellWindow*>(data);
    if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
      WebKitNavigationAction* action =
          webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
      refuse_navigation(window, decision, webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)));
      return TRUE;
    }
    if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
    const char* uri = webkit_uri_response_get_uri(webkit_response_policy_decision_get_response(response));
    if (shell_of(view).config_.outside_navigation(uri ? uri : "")) return FALSE;
    shell_log().warn("a janela '{}' não pode ir para '{}': endereço fora da sua regra; carga interrompida",
                     window.label(), excerpt(uri ? uri : "", 200));
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }

  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
    auto* window = static_cast<GtkShellWindow*>(data);
    auto& self = shell_of(view);
    if (event != WEBKIT_LOAD_COMMITTED) return;
    // A new document starts with no listeners and no shortcuts.
    self.subscriptions_.drop_window(window->label());
    self.shortcuts_.drop_window(window->label());
    if (const auto page = self.samples_of(window->label())) page->clear();
  }

  // A call from a page, with the address of the document that made it,
  // which is what admits it: by the time it is read here the window may
  // already be loading another.
  void handle_message(GtkShellWindow& window, WebKitUserMessage* message) {
    Responder respond = make_responder(message);
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(bridge_request_format))) {
      respond(fail("mensagem da ponte inválida"));
      return;
    }
    const char* sender = nullptr;
    const char* text = nullptr;
    g_variant_get(params, "(&s&s)", &sender, &text);
    auto request = parse_page_request(text);
    if (!request) {
      shell_log().warn("janela '{}': {}", window.label(), request.error());
      respond(fail(request.error()));
      return;
    }
    if (auto admitted = admit(config_.capability, window.label(), sender, config_.page_origin, request.value());
        !admitted) {
      shell_log().warn("{}", admitted.error());
      respond(fail(admitted.error()));
      return;
    }
    route(window, std::move(request.value()), std::move(respond));
  }

  void route(GtkShellWindow& window, PageRequest request, Responder respond) {
    using Kind = PageRequest::Kind;
    switch (request.kind) {
      case Kind::invoke:
        handler_(*this, CommandCall{std::move(request.name), std::move(request.args), find(window.label())},
                 std::move(respond));
        return;
      case Kind::listen:
        subscriptions_.add(window.label(), request.name);
        respond(std::string("null"));
        return;
      case Kind::unlisten:
        subscriptions_.remove(window.label(), request.name);
        respond(std::string("null"));
        return;
      case Kind::window:
        respond(window_op(window, request.name));
        return;
      case Kind::shortcut_register:
        respond(answer(shortcuts_.add(window.label(), request.name)));
        return;
      case Kind::shortcut_unregister:
        respond(answer(shortcuts_.remove(window.label(), request.name)));
        return;
    }
  }

  static Result<std::string> answer(const Status& status) {
    if (!status) return fail(status.error());
    return std::string("null");
  }

  static Result<std::string> window_op(GtkShellWindow& window, const std::string& op) {
    if (op == "show") return answer(window.show());
    if (op == "hide") return answer(window.hide());
    if (op == "minimize") return answer(window.minimize());
    return answer(window.close());
  }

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

}  // namespace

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
