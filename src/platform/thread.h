// The threads the host makes itself, through each system's own calls.
#pragma once

#include "result.h"

#include <cstddef>
#include <functional>
#include <string_view>

namespace veloro::platform {

// Runs `work` on a new thread whose stack holds `stack_size` bytes and
// returns once it has finished. Fails with the system's text when the thread
// cannot be made; `work` then never ran.
Status run_with_stack(std::size_t stack_size, const std::function<void()>& work);

// Names the calling thread for the tools that list a process's threads. A
// system that keeps fewer characters keeps the name's start.
void name_current_thread(std::string_view name);

}  // namespace veloro::platform
