// The operating-system services the host needs beyond the shell. One
// implementation per platform; nothing of it leaks above this header.
#pragma once

#include "shell/shell.h"

#include <cstdint>
#include <memory>

namespace veloro::platform {

// The display affinities a window can ask for, with their Windows values.
enum class DisplayAffinity : std::uint32_t {
  none = 0x00000000,
  monitor = 0x00000001,
  exclude_from_capture = 0x00000011,
};

class Platform {
 public:
  virtual ~Platform() = default;

  // Whether the system accepted the affinity for this window.
  virtual bool set_display_affinity(shell::NativeHandle window, DisplayAffinity affinity) = 0;
};

std::unique_ptr<Platform> make_platform();

}  // namespace veloro::platform
