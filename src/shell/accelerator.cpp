/*
 * Translates a shortcut in one pass from left to right. A token followed by a plus must be a
 * modifier from the first table; the last token must be a key and goes through key_name. Case is
 * ignored in both lookups, and the first empty or unknown token ends the work with an error.
 */
#include "shell/accelerator.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace veloro::shell {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  // The parameter is unsigned because std::tolower is undefined for the negative values a plain
  // char can hold in non-ASCII text.
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 11> modifiers = {{
    {"commandorcontrol", "<Control>"},
    {"cmdorctrl", "<Control>"},
    {"control", "<Control>"},
    {"ctrl", "<Control>"},
    {"shift", "<Shift>"},
    {"alt", "<Alt>"},
    {"option", "<Alt>"},
    {"super", "<Super>"},
    {"meta", "<Super>"},
    {"command", "<Super>"},
    {"cmd", "<Super>"},
}};

constexpr std::array<std::pair<std::string_view, std::string_view>, 16> named_keys = {{
    {"space", "space"},     {"enter", "Return"},   {"return", "Return"}, {"tab", "Tab"},
    {"escape", "Escape"},   {"esc", "Escape"},     {"backspace", "BackSpace"}, {"delete", "Delete"},
    {"up", "Up"},           {"down", "Down"},      {"left", "Left"},     {"right", "Right"},
    {"home", "Home"},       {"end", "End"},        {"pageup", "Page_Up"}, {"pagedown", "Page_Down"},
}};

// Tries the named keys, then a single letter or digit, then the function keys. A letter comes out
// in lower case: "A" gives "a".
Result<std::string> key_name(std::string_view token) {
  const std::string key = lower(token);
  for (const auto& [name, gtk] : named_keys) {
    if (name == key) return std::string(gtk);
  }
  if (key.size() == 1 && std::isalnum(static_cast<unsigned char>(key[0]))) return key;
  // At most two digits reach std::stoi, so it cannot overflow. "f" alone was already taken as a
  // letter, while "f0" and "f25" fail the range check and end in the error.
  if (key.size() >= 2 && key.size() <= 3 && key[0] == 'f' &&
      std::all_of(key.begin() + 1, key.end(), [](unsigned char c) { return std::isdigit(c); })) {
    const int n = std::stoi(key.substr(1));
    // "f12" becomes "F12" in place: GCC 12 warns falsely (-Wrestrict) about
    // the copy that "F" + key.substr(1) makes in optimised builds.
    if (n >= 1 && n <= 24) {
      std::string function_key = key;
      function_key[0] = 'F';
      return function_key;
    }
  }
  return fail("tecla desconhecida no atalho: '" + std::string(token) + "'");
}

}  // namespace

Result<std::string> to_gtk_accelerator(std::string_view accelerator) {
  std::string mods;
  std::string_view rest = accelerator;
  while (true) {
    const auto plus = rest.find('+');
    const std::string_view token = rest.substr(0, plus);
    // Catches an empty accelerator as well as a leading, doubled or trailing plus: "Ctrl+" leaves
    // an empty last token.
    if (token.empty()) return fail("atalho inválido: '" + std::string(accelerator) + "'");
    if (plus == std::string_view::npos) {
      auto key = key_name(token);
      if (!key) return key;
      return mods + key.value();
    }
    const std::string mod = lower(token);
    const auto it = std::find_if(modifiers.begin(), modifiers.end(), [&](const auto& m) { return m.first == mod; });
    if (it == modifiers.end()) return fail("modificador desconhecido no atalho: '" + std::string(token) + "'");
    // Repeats and aliases collapse into one entry, so "Ctrl+Control+A" gives "<Control>a".
    if (mods.find(it->second) == std::string::npos) mods += it->second;
    rest.remove_prefix(plus + 1);
  }
}

}  // namespace veloro::shell
