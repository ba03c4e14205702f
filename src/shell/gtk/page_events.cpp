// What the host sends its pages: events, sample frames and shortcuts.
#include "log_targets.h"
#include "shell/gtk/bridge_script.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/gtk_shell_class.h"
#include "shell/gtk/main_thread.h"
#include "shell/gtk/samples_message.h"

#include <webkit2/webkit2.h>

#include <memory>
#include <mutex>
#include <string>

namespace veloro::shell::gtk {
namespace {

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

}  // namespace

Status GtkShell::emit(std::string_view event, std::string payload) {
  if (!subscriptions_.anyone(event)) return {};
  post_to_main([this, event = std::string(event), payload = std::move(payload)] {
    const std::string script = event_delivery_script(event, payload);
    for (const auto& label : subscriptions_.listeners(event)) {
      if (const auto w = find(label)) {
        if (WebKitWebView* view = w->view()) {
          webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                              nullptr, nullptr, nullptr);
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
Status GtkShell::emit_samples(std::string_view event, const SamplesPayload& payload) {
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

void GtkShell::deliver_shortcut(const std::string& label, const std::string& accelerator, std::string_view state) {
  const auto w = find(label);
  WebKitWebView* view = w ? w->view() : nullptr;
  if (!view) return;
  const std::string script = shortcut_delivery_script(accelerator, state);
  webkit_web_view_evaluate_javascript(view, script.data(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                      nullptr, nullptr, nullptr);
}

std::shared_ptr<PageSamples> GtkShell::samples_of(std::string_view label) const {
  std::lock_guard lock(samples_mutex_);
  const auto it = samples_.find(label);
  return it == samples_.end() ? nullptr : it->second;
}

void GtkShell::on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  auto* window = static_cast<GtkShellWindow*>(data);
  auto& self = shell_of(view);
  // Before the new document reads its viewport.
  if (event == WEBKIT_LOAD_STARTED) window->load_started();
  if (event == WEBKIT_LOAD_COMMITTED || event == WEBKIT_LOAD_FINISHED) window->load_settled();
  if (event != WEBKIT_LOAD_COMMITTED) return;
  // A new document starts with no listeners and no shortcuts.
  self.subscriptions_.drop_window(window->label());
  self.shortcuts_.drop_window(window->label());
  if (const auto page = self.samples_of(window->label())) page->clear();
}

}  // namespace veloro::shell::gtk
