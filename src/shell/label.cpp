#include "shell/label.h"

#include <string>

namespace veloro::shell {

Status check_label(std::string_view label) {
  const auto allowed = [](unsigned char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '/' || c == ':' || c == '_';
  };
  bool valid = !label.empty();
  for (unsigned char c : label) valid = valid && allowed(c);
  if (valid) return {};
  return fail("rótulo de janela inválido: '" + std::string(label) +
              "' (são permitidos apenas letras, dígitos, \"-\", \"/\", \":\" e \"_\")");
}

}  // namespace veloro::shell
