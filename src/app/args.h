// Decoding of a command's JSON arguments. A missing key, a value of the
// wrong JSON type or a number out of range refuses the call with a text
// naming the key and the command; extra keys are ignored.
#pragma once

#include "app/interactive_rect.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace veloro::app {

class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Where a value sits: the command and the key path ("rects[1].x").
struct ArgPath {
  std::string_view command;
  std::string key;

  ArgPath child(std::string_view name) const { return {command, key + "." + std::string(name)}; }
  ArgPath item(std::size_t index) const { return {command, key + "[" + std::to_string(index) + "]"}; }
  [[noreturn]] void wrong_type(std::string_view expected, const nlohmann::json& got) const;
  [[noreturn]] void out_of_range(const nlohmann::json& got, std::string_view range) const;
  [[noreturn]] void missing(std::string_view name) const;
};

template <class T>
struct Decode;

class Args {
 public:
  Args(std::string_view command, const nlohmann::json& object) : command_(command), object_(object) {}

  template <class T>
  T get(std::string_view key) const {
    const auto it = object_.find(key);
    if (it == object_.end()) ArgPath{command_, ""}.missing(key);
    return Decode<T>::from(*it, ArgPath{command_, std::string(key)});
  }

 private:
  std::string_view command_;
  const nlohmann::json& object_;
};

template <>
struct Decode<bool> {
  static bool from(const nlohmann::json& v, const ArgPath& at);
};

template <>
struct Decode<std::string> {
  static std::string from(const nlohmann::json& v, const ArgPath& at);
};

template <>
struct Decode<double> {
  static double from(const nlohmann::json& v, const ArgPath& at);
};

template <>
struct Decode<InteractiveRect> {
  static InteractiveRect from(const nlohmann::json& v, const ArgPath& at);
};

// Integers of any width, refused outside the type's range.
std::int64_t decode_integer(const nlohmann::json& v, const ArgPath& at, std::int64_t min, std::int64_t max);

template <class Int>
  requires std::is_integral_v<Int> && (!std::is_same_v<Int, bool>) && (sizeof(Int) < 8 || std::is_signed_v<Int>)
struct Decode<Int> {
  static Int from(const nlohmann::json& v, const ArgPath& at) {
    return static_cast<Int>(decode_integer(v, at, std::numeric_limits<Int>::min(), std::numeric_limits<Int>::max()));
  }
};

template <class T>
struct Decode<std::vector<T>> {
  static std::vector<T> from(const nlohmann::json& v, const ArgPath& at) {
    if (!v.is_array()) at.wrong_type("lista", v);
    std::vector<T> out;
    out.reserve(v.size());
    for (std::size_t i = 0; i < v.size(); ++i) out.push_back(Decode<T>::from(v[i], at.item(i)));
    return out;
  }
};

}  // namespace veloro::app
