// Runs inside every web process of the host: takes the host's sample messages
// and hands each to its page as a ready Float32Array, so a frame costs the
// page no script text to parse and no array of numbers to build.
#include "shell/gtk/samples_message.h"

#include <webkit2/webkit-web-extension.h>

#include <cstring>
#include <memory>

namespace {

using namespace veloro::shell::gtk;

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
template <class T>
using Owned = std::unique_ptr<T, GObjectUnref>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

constexpr const char* context_key = "veloro-js-context";

// The main frame's script context of each page, kept from the moment its
// document gets a window object: the bridge script defines the entry point
// there, in the default world.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  g_object_set_data_full(G_OBJECT(page), context_key, webkit_frame_get_js_context_for_script_world(frame, world),
                         g_object_unref);
}

void deliver(WebKitWebPage* page, const char* event, GVariant* parameters) {
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), context_key));
  if (!context) return;
  Owned<JSCValue> function(jsc_context_get_value(context, samples_delivery_function));
  // Pages that are not ours have no entry point.
  if (!jsc_value_is_function(function.get())) return;

  std::unique_ptr<GVariant, GVariantUnref> bytes(g_variant_get_child_value(parameters, 0));
  const char* fields = nullptr;
  g_variant_get_child(parameters, 1, "&s", &fields);
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes.get(), &size, 1);
  Owned<JSCValue> samples(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_FLOAT32, size / sizeof(float)));
  gsize length = 0;  // in elements, not bytes
  void* target = jsc_value_typed_array_get_data(samples.get(), &length);
  if (length > 0) std::memcpy(target, data, length * sizeof(float));
  Owned<JSCValue> members(jsc_value_new_from_json(context, fields));
  Owned<JSCValue> result(jsc_value_function_call(function.get(), G_TYPE_STRING, event, JSC_TYPE_VALUE, samples.get(),
                                                 JSC_TYPE_VALUE, members.get(), G_TYPE_NONE));
}

gboolean on_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
  GVariant* parameters = webkit_user_message_get_parameters(message);
  if (!parameters || !g_variant_is_of_type(parameters, G_VARIANT_TYPE(samples_message_format))) return FALSE;
  deliver(page, webkit_user_message_get_name(message), parameters);
  // The host sends a page only a little audio at a time, and more once it
  // hears that the page took this.
  webkit_user_message_send_reply(message, webkit_user_message_new(samples_taken_reply, nullptr));
  return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  g_signal_connect(page, "user-message-received", G_CALLBACK(on_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
