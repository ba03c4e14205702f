// Texts of Windows for the host's messages.
#pragma once

#include <windows.h>

#include <string>
#include <string_view>

namespace veloro::platform::windows {

// The system's description of an error code, in UTF-8 and without the line
// break Windows ends it with; the code in hexadecimal where it has none.
std::string error_text(DWORD code);

std::wstring widen(std::string_view utf8);

}  // namespace veloro::platform::windows
