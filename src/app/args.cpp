#include "app/args.h"

#include <string>

namespace veloro::app {
namespace {

std::string_view type_name(const nlohmann::json& v) {
  switch (v.type()) {
    case nlohmann::json::value_t::null: return "nulo";
    case nlohmann::json::value_t::boolean: return "booleano";
    case nlohmann::json::value_t::number_integer:
    case nlohmann::json::value_t::number_unsigned:
    case nlohmann::json::value_t::number_float: return "número";
    case nlohmann::json::value_t::string: return "texto";
    case nlohmann::json::value_t::array: return "lista";
    case nlohmann::json::value_t::object: return "objeto";
    default: return "valor desconhecido";
  }
}

std::string prefix(std::string_view command) { return "comando '" + std::string(command) + "': "; }

}  // namespace

void ArgPath::wrong_type(std::string_view expected, const nlohmann::json& got) const {
  throw ArgumentError(prefix(command) + "argumento \"" + key + "\" inválido: esperado " + std::string(expected) +
                      ", recebido " + std::string(type_name(got)));
}

void ArgPath::out_of_range(const nlohmann::json& got, std::string_view range) const {
  throw ArgumentError(prefix(command) + "argumento \"" + key + "\" inválido: " + got.dump() +
                      " está fora do intervalo " + std::string(range));
}

void ArgPath::missing(std::string_view name) const {
  const std::string full = key.empty() ? std::string(name) : key + "." + std::string(name);
  throw ArgumentError(prefix(command) + "falta o argumento \"" + full + "\"");
}

bool Decode<bool>::from(const nlohmann::json& v, const ArgPath& at) {
  if (!v.is_boolean()) at.wrong_type("booleano", v);
  return v.get<bool>();
}

std::string Decode<std::string>::from(const nlohmann::json& v, const ArgPath& at) {
  if (!v.is_string()) at.wrong_type("texto", v);
  return v.get<std::string>();
}

double Decode<double>::from(const nlohmann::json& v, const ArgPath& at) {
  if (!v.is_number()) at.wrong_type("número", v);
  return v.get<double>();
}

InteractiveRect Decode<InteractiveRect>::from(const nlohmann::json& v, const ArgPath& at) {
  if (v.is_array()) {
    if (v.size() != 4) at.wrong_type("lista de quatro números [x, y, w, h]", v);
    return {Decode<double>::from(v[0], at.item(0)), Decode<double>::from(v[1], at.item(1)),
            Decode<double>::from(v[2], at.item(2)), Decode<double>::from(v[3], at.item(3))};
  }
  if (!v.is_object()) at.wrong_type("objeto {x, y, w, h}", v);
  const auto field = [&](const char* name) {
    const auto it = v.find(name);
    if (it == v.end()) at.missing(name);
    return Decode<double>::from(*it, at.child(name));
  };
  return {field("x"), field("y"), field("w"), field("h")};
}

std::int64_t decode_integer(const nlohmann::json& v, const ArgPath& at, std::int64_t min, std::int64_t max) {
  const auto range = [&] { return "de " + std::to_string(min) + " a " + std::to_string(max); };
  if (v.is_number_unsigned()) {
    const auto u = v.get<std::uint64_t>();
    if (u > static_cast<std::uint64_t>(max)) at.out_of_range(v, range());
    return static_cast<std::int64_t>(u);
  }
  if (v.is_number_integer()) {
    const auto i = v.get<std::int64_t>();
    if (i < min || i > max) at.out_of_range(v, range());
    return i;
  }
  at.wrong_type("número inteiro", v);
}

}  // namespace veloro::app
