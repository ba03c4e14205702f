// Calls from pages over the bridge: admitted by the sender's address, then
// routed to the command handler, the subscriptions, the window or the
// shortcuts.
#include "log_targets.h"
#include "shell/gtk/bridge_message.h"
#include "shell/gtk/gtk_shell_class.h"
#include "shell/gtk/samples_channel.h"
#include "shell/gtk/samples_message.h"

#include <webkit2/webkit2.h>

#include <string>
#include <utility>

namespace veloro::shell::gtk {

// A page's extension asks for its channel: one for each page its web
// process creates, which replaces the window's earlier one.
gboolean GtkShell::on_user_message(WebKitWebView* view, WebKitUserMessage* message, gpointer data) {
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

// A call from a page, with the address of the document that made it,
// which is what admits it: by the time it is read here the window may
// already be loading another.
void GtkShell::handle_message(GtkShellWindow& window, WebKitUserMessage* message) {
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

void GtkShell::route(GtkShellWindow& window, PageRequest request, Responder respond) {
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

Result<std::string> GtkShell::answer(const Status& status) {
  if (!status) return fail(status.error());
  return std::string("null");
}

Result<std::string> GtkShell::window_op(GtkShellWindow& window, const std::string& op) {
  if (op == "show") return answer(window.show());
  if (op == "hide") return answer(window.hide());
  if (op == "minimize") return answer(window.minimize());
  return answer(window.close());
}

}  // namespace veloro::shell::gtk
