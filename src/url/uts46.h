// The system's UTS #46 ToASCII, one implementation per platform.
#pragma once

#include <optional>
#include <string>

namespace veloro::url {

// Non-transitional ToASCII of a UTF-8 domain holding no NUL, without the
// STD3 rules; nothing when the system refuses it or answers an empty name.
std::optional<std::string> uts46_to_ascii(const std::string& domain);

}  // namespace veloro::url
