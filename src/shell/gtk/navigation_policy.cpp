// Where a window's page may go: an application window stays on the
// application's origin, an outside page's main frame on its window's rule.
#include "log_targets.h"
#include "shell/excerpt.h"
#include "shell/gtk/gtk_shell_class.h"

#include <webkit2/webkit2.h>

namespace veloro::shell::gtk {

void GtkShell::refuse_navigation(const GtkShellWindow& window, WebKitPolicyDecision* decision, const char* uri) {
  shell_log().warn("a janela '{}' não sai do aplicativo: navegação para '{}' recusada", window.label(),
                   excerpt(uri ? uri : "", 200));
  webkit_policy_decision_ignore(decision);
}

// A window of the application's pages, and every frame in it, shows only
// the application's origin; it never opens another window.
gboolean GtkShell::on_app_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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
gboolean GtkShell::on_outside_policy(WebKitWebView* view, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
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

}  // namespace veloro::shell::gtk
