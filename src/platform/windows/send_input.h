// Synthetic keyboard input through SendInput.
#pragma once

#include "platform/key_sequence.h"

#include <cstddef>
#include <span>

namespace veloro::platform::windows {

// Sends the records in one SendInput call, so no real key press falls between
// them; answers how many the system inserted.
std::size_t send_keys(std::span<const KeyRecord> records);

}  // namespace veloro::platform::windows
