#pragma once

#include <string>

namespace veloro::app {

// Exit status of a process stopped by a fatal error.
inline constexpr int fatal_exit_status = 101;

// Logs the message as an error of `veloro_desktop` and ends the process.
[[noreturn]] void fatal(const std::string& message);

}  // namespace veloro::app
