// Runs inside every web process of the host: reads its page's samples
// channel and hands each event to the page with its samples in a ready
// Float32Array, so a frame costs the page no script text to parse, no array
// of numbers to build, and no WebKit message.
#include "shell/gtk/bridge_message.h"
#include "shell/gtk/glib_ptr.h"
#include "shell/gtk/samples_message.h"

#include <gio/gunixfdlist.h>
#include <glib-unix.h>
#include <sys/socket.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

using namespace veloro::shell::gtk;

constexpr const char* context_key = "veloro-js-context";
constexpr const char* channel_key = "veloro-samples-channel";

// The application's origin, as the host gave it.
std::string app_origin;

bool is_app_document(const char* uri) {
  const std::string_view address = uri ? uri : "";
  return address.size() > app_origin.size() + 1 && address.starts_with(app_origin) &&
         address[app_origin.size()] == '/';
}

// One document's post function: the document it was made for goes with
// every call, whatever the frame shows by the time the host reads it.
struct Sender {
  WebKitWebPage* page;
  std::string document;
};

struct PendingCall {
  GObjectPtr<JSCValue> resolve;
  GObjectPtr<JSCValue> reject;
};

void on_reply(GObject* source, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<PendingCall> call(static_cast<PendingCall*>(data));
  GError* error = nullptr;
  GObjectPtr<WebKitUserMessage> reply(
      webkit_web_page_send_message_to_view_finish(WEBKIT_WEB_PAGE(source), result, &error));
  GVariant* params = reply ? webkit_user_message_get_parameters(reply.get()) : nullptr;
  if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE(bridge_reply_format))) {
    const std::string text = std::string("o host não respondeu à chamada") + (error ? std::string(": ") + error->message : "");
    if (error) g_error_free(error);
    GObjectPtr<JSCValue> ignored(jsc_value_function_call(call->reject.get(), G_TYPE_STRING, text.c_str(), G_TYPE_NONE));
    return;
  }
  gboolean ok = FALSE;
  const char* text = nullptr;
  g_variant_get(params, "(b&s)", &ok, &text);
  GObjectPtr<JSCValue> ignored(
      jsc_value_function_call(ok ? call->resolve.get() : call->reject.get(), G_TYPE_STRING, text, G_TYPE_NONE));
}

void post(const char* text, JSCValue* resolve, JSCValue* reject, gpointer data) {
  const auto& sender = *static_cast<const Sender*>(data);
  if (!jsc_value_is_function(resolve) || !jsc_value_is_function(reject)) return;
  auto call = std::make_unique<PendingCall>(PendingCall{GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(resolve))),
                                                        GObjectPtr<JSCValue>(JSC_VALUE(g_object_ref(reject)))});
  WebKitUserMessage* message = webkit_user_message_new(
      bridge_message, g_variant_new(bridge_request_format, sender.document.c_str(), text ? text : ""));
  webkit_web_page_send_message_to_view(sender.page, message, nullptr, on_reply, call.release());
}

// Each new document of a page's main frame: its script context is kept for
// the samples, and a document of the application's origin gets the post
// function, in the default world, before any of its scripts runs. Sub-frames
// get neither.
void on_window_object_cleared(WebKitScriptWorld* world, WebKitWebPage* page, WebKitFrame* frame, gpointer) {
  if (!webkit_frame_is_main_frame(frame)) return;
  JSCContext* context = webkit_frame_get_js_context_for_script_world(frame, world);
  g_object_set_data_full(G_OBJECT(page), context_key, context, g_object_unref);
  const char* uri = webkit_frame_get_uri(frame);
  if (world != webkit_script_world_get_default() || !is_app_document(uri)) return;
  GObjectPtr<JSCValue> function(jsc_value_new_function(
      context, bridge_post_function, G_CALLBACK(post), std::make_unique<Sender>(Sender{page, uri}).release(),
      [](gpointer sender) { const std::unique_ptr<Sender> owned(static_cast<Sender*>(sender)); }, G_TYPE_NONE, 3, G_TYPE_STRING, JSC_TYPE_VALUE,
      JSC_TYPE_VALUE));
  GObjectPtr<JSCValue> global(jsc_context_get_global_object(context));
  jsc_value_object_define_property_data(global.get(), bridge_post_function, static_cast<JSCValuePropertyFlags>(0),
                                        function.get());
}

void deliver(WebKitWebPage* page, GVariant* packet) {
  auto* context = static_cast<JSCContext*>(g_object_get_data(G_OBJECT(page), context_key));
  if (!context) return;
  GObjectPtr<JSCValue> function(jsc_context_get_value(context, samples_delivery_function));
  // Pages that are not ours have no entry point.
  if (!jsc_value_is_function(function.get())) return;

  const char* event = nullptr;
  const char* fields = nullptr;
  g_variant_get_child(packet, 0, "&s", &event);
  g_variant_get_child(packet, 2, "&s", &fields);
  GVariantPtr bytes(g_variant_get_child_value(packet, 1));
  gsize size = 0;
  const void* data = g_variant_get_fixed_array(bytes.get(), &size, 1);
  GObjectPtr<JSCValue> samples(jsc_value_new_typed_array(context, JSC_TYPED_ARRAY_FLOAT32, size / sizeof(float)));
  gsize length = 0;  // in elements, not bytes
  void* target = jsc_value_typed_array_get_data(samples.get(), &length);
  if (length > 0) std::memcpy(target, data, length * sizeof(float));
  GObjectPtr<JSCValue> members(jsc_value_new_from_json(context, fields));
  GObjectPtr<JSCValue> result(jsc_value_function_call(function.get(), G_TYPE_STRING, event, JSC_TYPE_VALUE,
                                                      samples.get(), JSC_TYPE_VALUE, members.get(), G_TYPE_NONE));
}

// The page's end of its channel, gone with the page or when the host closes
// its end.
class Channel {
 public:
  Channel(WebKitWebPage* page, int fd)
      : page_(page), fd_(fd), buffer_(samples_channel_room_bytes),
        watch_(g_unix_fd_add(fd, G_IO_IN, on_readable, this)) {}
  ~Channel() {
    if (watch_) g_source_remove(watch_);
    close(fd_);
  }
  Channel(const Channel&) = delete;
  Channel& operator=(const Channel&) = delete;

 private:
  // One packet per turn of the main loop, which comes straight back while
  // more are waiting: one read per frame, with nothing asked twice.
  static gboolean on_readable(gint fd, GIOCondition, gpointer data) {
    auto* self = static_cast<Channel*>(data);
    ssize_t size;
    do {
      size = recv(fd, self->buffer_.data(), self->buffer_.size(), MSG_DONTWAIT | MSG_TRUNC);
    } while (size < 0 && errno == EINTR);
    if (size < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return G_SOURCE_CONTINUE;
    // The host never sends more than the channel holds; a packet cut short
    // could not be read.
    if (size > 0 && static_cast<std::size_t>(size) <= self->buffer_.size()) {
      GBytes* bytes = g_bytes_new(self->buffer_.data(), static_cast<gsize>(size));
      GVariantPtr packet(
          g_variant_ref_sink(g_variant_new_from_bytes(G_VARIANT_TYPE(samples_packet_format), bytes, FALSE)));
      g_bytes_unref(bytes);
      deliver(self->page_, packet.get());
      return G_SOURCE_CONTINUE;
    }
    if (size > 0) return G_SOURCE_CONTINUE;
    self->watch_ = 0;  // the host closed its end
    g_object_set_data(G_OBJECT(self->page_), channel_key, nullptr);
    return G_SOURCE_REMOVE;
  }

  WebKitWebPage* page_;
  int fd_;
  std::vector<char> buffer_;
  guint watch_;
};

void on_channel(GObject* source, GAsyncResult* result, gpointer) {
  auto* page = WEBKIT_WEB_PAGE(source);
  GError* error = nullptr;
  GObjectPtr<WebKitUserMessage> reply(webkit_web_page_send_message_to_view_finish(page, result, &error));
  if (error) g_error_free(error);
  GUnixFDList* fds = reply ? webkit_user_message_get_fd_list(reply.get()) : nullptr;
  const int fd = fds && g_unix_fd_list_get_length(fds) == 1 ? g_unix_fd_list_get(fds, 0, nullptr) : -1;
  if (fd < 0) return;  // a page that gets no samples
  // The page owns its channel: a later one replaces it, and it ends with the page.
  g_object_set_data_full(G_OBJECT(page), channel_key, std::make_unique<Channel>(page, fd).release(),
                         [](gpointer channel) {
                           const std::unique_ptr<Channel> owned(static_cast<Channel*>(channel));
                         });
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
  webkit_web_page_send_message_to_view(page, webkit_user_message_new(samples_channel_request, nullptr), nullptr,
                                       on_channel, nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize_with_user_data(WebKitWebExtension* extension,
                                                                             const GVariant* user_data) {
  auto* origin = const_cast<GVariant*>(user_data);
  if (origin && g_variant_is_of_type(origin, G_VARIANT_TYPE_STRING)) app_origin = g_variant_get_string(origin, nullptr);
  g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
  g_signal_connect(webkit_script_world_get_default(), "window-object-cleared", G_CALLBACK(on_window_object_cleared),
                   nullptr);
}
