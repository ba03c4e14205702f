#include "shell/label.h"

#include "shell/excerpt.h"

#include <string>

namespace veloro::shell {

Status check_label(std::string_view label) {
  if (label.size() > max_label_bytes) {
    return fail("rótulo de janela inválido: '" + excerpt(label) + "' tem mais de " + std::to_string(max_label_bytes) +
                " caracteres");
  }
  const auto allowed = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  };
  bool valid = !label.empty();
  for (unsigned char c : label) valid = valid && allowed(c);
  if (valid) return {};
  return fail("rótulo de janela inválido: '" + excerpt(label) +
              "' (são permitidos apenas letras, dígitos, \"-\", \"/\", \":\" e \"_\")");
}

}  // namespace veloro::shell
