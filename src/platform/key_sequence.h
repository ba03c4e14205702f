// Synthetic key sequences, for the platform layers that press keys for the
// host. Keys are named by their Windows virtual-key codes on every system.
#pragma once

#include "result.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>

namespace veloro::platform {

struct KeyRecord {
  std::uint16_t virtual_key;
  bool key_up;
  bool operator==(const KeyRecord&) const = default;
};

// Sends the records as keyboard input, in order, stopping at the first one
// the system refuses; answers how many it accepted.
using KeySender = std::function<std::size_t(std::span<const KeyRecord> records)>;

// Windows+H pressed and released.
Status press_voice_typing_keys(const KeySender& send);

}  // namespace veloro::platform
