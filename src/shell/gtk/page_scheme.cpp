#include "shell/gtk/page_scheme.h"

#include "shell/embedded_files.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <string_view>

namespace veloro::shell::gtk {
namespace {

constexpr const char* scheme = "veloro";
constexpr std::string_view host = "app";

const EmbeddedFile* find_file(std::string_view path) {
  if (path.empty() || path == "/") path = "/index.html";
  const auto files = embedded_files();
  const auto it = std::lower_bound(files.begin(), files.end(), path,
                                   [](const EmbeddedFile& f, std::string_view p) { return f.path < p; });
  return it != files.end() && it->path == path ? &*it : nullptr;
}

void respond(WebKitURISchemeRequest* request, int status, const char* mime, std::span<const unsigned char> body,
             const std::string& policy) {
  GInputStream* stream = g_memory_input_stream_new_from_data(body.data(), static_cast<gssize>(body.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(status), nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // Once a response has headers of its own, WebKit takes its content type
  // from them alone: without this one a stylesheet has none, and under
  // nosniff the page refuses it and shows unstyled.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "Content-Security-Policy", policy.c_str());
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& policy = *static_cast<const std::string*>(data);
  GUri* uri = g_uri_parse(webkit_uri_scheme_request_get_uri(request), G_URI_FLAGS_NONE, nullptr);
  const char* uri_host = uri ? g_uri_get_host(uri) : nullptr;
  const EmbeddedFile* file = nullptr;
  if (uri_host && host == uri_host) file = find_file(g_uri_get_path(uri));
  if (uri) g_uri_unref(uri);
  if (!file) {
    static constexpr std::string_view missing = "404: página não encontrada";
    respond(request, 404, "text/plain; charset=utf-8",
            {reinterpret_cast<const unsigned char*>(missing.data()), missing.size()}, policy);
    return;
  }
  respond(request, 200, std::string(file->mime_type).c_str(), file->bytes, policy);
}

void drop_policy(gpointer data) { std::unique_ptr<std::string>(static_cast<std::string*>(data)).reset(); }

}  // namespace

void register_page_scheme(WebKitWebContext* context, std::string content_security_policy) {
  auto policy = std::make_unique<std::string>(std::move(content_security_policy));
  webkit_web_context_register_uri_scheme(context, scheme, serve, policy.release(), drop_policy);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme);
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme);
}

}  // namespace veloro::shell::gtk
