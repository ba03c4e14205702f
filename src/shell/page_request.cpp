#include "shell/page_request.h"

#include "shell/excerpt.h"

#include <array>
#include <utility>

namespace veloro::shell {
namespace {

using Kind = PageRequest::Kind;

constexpr std::array<std::pair<std::string_view, Kind>, 6> kinds = {{
    {"invoke", Kind::invoke},
    {"listen", Kind::listen},
    {"unlisten", Kind::unlisten},
    {"window", Kind::window},
    {"shortcut-register", Kind::shortcut_register},
    {"shortcut-unregister", Kind::shortcut_unregister},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 4> window_ops = {{
    {"show", permission::window_show},
    {"hide", permission::window_hide},
    {"minimize", permission::window_minimize},
    {"close", permission::window_close},
}};

// The field that names what the request is about, per kind.
std::string_view name_field(Kind kind) {
  switch (kind) {
    case Kind::invoke: return "command";
    case Kind::listen:
    case Kind::unlisten: return "event";
    case Kind::window: return "op";
    case Kind::shortcut_register:
    case Kind::shortcut_unregister: return "accelerator";
  }
  return "";
}

std::string_view permission_for(const PageRequest& r) {
  switch (r.kind) {
    case Kind::invoke: return "";
    case Kind::listen: return permission::event_listen;
    case Kind::unlisten: return permission::event_unlisten;
    case Kind::shortcut_register: return permission::shortcut_register;
    case Kind::shortcut_unregister: return permission::shortcut_unregister;
    case Kind::window:
      for (const auto& [op, perm] : window_ops) {
        if (op == r.name) return perm;
      }
      return "";
  }
  return "";
}

// Whether the brackets of `text` nest deeper than `limit`, counting only
// those outside strings. Text that is not JSON is left for the parser to
// refuse.
bool nests_deeper_than(std::string_view text, std::size_t limit) {
  std::size_t depth = 0;
  bool in_string = false;
  bool escaped = false;
  for (const char c : text) {
    if (in_string) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        in_string = false;
      }
      continue;
    }
    switch (c) {
      case '"': in_string = true; break;
      case '[':
      case '{':
        if (++depth > limit) return true;
        break;
      case ']':
      case '}':
        if (depth > 0) --depth;
        break;
      default: break;
    }
  }
  return false;
}

}  // namespace

Result<PageRequest> parse_page_request(std::string_view text) {
  if (text.size() > max_message_bytes) {
    return fail("mensagem da ponte recusada: " + std::to_string(text.size()) + " bytes, acima do limite de " +
                std::to_string(max_message_bytes));
  }
  if (nests_deeper_than(text, max_message_depth)) {
    return fail("mensagem da ponte recusada: aninhada em mais de " + std::to_string(max_message_depth) + " níveis");
  }
  auto message = nlohmann::json::parse(text, nullptr, false);
  if (!message.is_object()) return fail("mensagem da ponte inválida");
  const auto kind_it = message.find("kind");
  if (kind_it == message.end() || !kind_it->is_string()) return fail("mensagem da ponte inválida");
  const auto& kind_text = kind_it->get_ref<const std::string&>();
  for (const auto& [name, kind] : kinds) {
    if (name != kind_text) continue;
    const auto field = std::string(name_field(kind));
    const auto name_it = message.find(field);
    if (name_it == message.end() || !name_it->is_string()) {
      return fail("mensagem da ponte inválida: falta \"" + field + "\"");
    }
    auto& value = name_it->get_ref<std::string&>();
    if (value.size() > max_name_bytes) {
      return fail("mensagem da ponte inválida: \"" + field + "\" com mais de " + std::to_string(max_name_bytes) +
                  " bytes");
    }
    PageRequest request{kind, std::move(value), nlohmann::json::object()};
    if (kind == Kind::invoke) {
      if (const auto args = message.find("args"); args != message.end()) request.args = std::move(*args);
    }
    return request;
  }
  return fail("mensagem da ponte inválida: tipo '" + excerpt(kind_text) + "' desconhecido");
}

bool is_app_page(std::string_view page_uri, std::string_view app_origin) {
  return page_uri.starts_with(app_origin) && page_uri.size() > app_origin.size() &&
         page_uri[app_origin.size()] == '/';
}

Status admit(const Capability& capability, std::string_view label, std::string_view page_uri,
             std::string_view app_origin, const PageRequest& request) {
  if (!capability.covers(label) || !is_app_page(page_uri, app_origin)) {
    return fail("chamada recusada: a janela '" + std::string(label) + "' não pode chamar o host");
  }
  if (request.kind == Kind::invoke) return {};
  const auto perm = permission_for(request);
  if (perm.empty()) return fail("operação de janela desconhecida: '" + request.name + "'");
  if (!capability.allows(perm)) {
    return fail("operação não permitida para a janela '" + std::string(label) + "': " + std::string(perm));
  }
  return {};
}

}  // namespace veloro::shell
