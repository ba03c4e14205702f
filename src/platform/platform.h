// The operating-system services the host needs beyond the shell. One
// implementation per platform; nothing of it leaks above this header.
#pragma once

#include "shell/shell.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>

namespace veloro::platform {

// The display affinities a window can ask for, with their Windows values.
enum class DisplayAffinity : std::uint32_t {
  none = 0x00000000,
  monitor = 0x00000001,
  exclude_from_capture = 0x00000011,
};

// One synthetic key event, named by its Windows virtual-key code.
struct KeyRecord {
  std::uint16_t virtual_key;
  bool key_up;
  bool operator==(const KeyRecord&) const = default;
};

// How the overlay lets clicks through everywhere but over its panels.
enum class ClickThroughMethod {
  // The window's input region is the union of the panels: the windowing
  // system routes every click, and nothing runs while the pointer moves.
  input_region,
  // A thread follows the pointer and switches the whole window between
  // taking the pointer and letting it through.
  pointer_watcher,
};

class Platform {
 public:
  virtual ~Platform() = default;

  virtual ClickThroughMethod click_through_method() = 0;

  // Whether the system accepted the affinity for this window.
  virtual bool set_display_affinity(shell::NativeHandle window, DisplayAffinity affinity) = 0;

  // The pointer in physical screen pixels, or nothing when it cannot be read.
  // Called about 60 times a second from the click-through watcher, where the
  // platform uses one.
  virtual std::optional<shell::PhysicalPosition> cursor_position() = 0;

  // Sends the records as keyboard input, in order, stopping at the first one
  // the system refuses; answers how many it accepted.
  virtual std::size_t send_keys(std::span<const KeyRecord> records) = 0;

  // Whether the system answers Windows+H with its voice typing. Where it
  // does not, the combination does nothing or something else entirely, so
  // the page must not tell the user that dictation started.
  virtual bool has_voice_typing() = 0;

  // Whether the machine draws on its processor alone, with no graphics
  // device: there every filter a page composites again at each frame costs a
  // share of a core. May be called from any thread.
  virtual bool renders_in_software() = 0;

  // Hands the address, as one argument, to the desktop's default handler
  // without waiting for it. Fails with the system's text.
  virtual Status open_url(const std::string& url) = 0;
};

std::unique_ptr<Platform> make_platform();

}  // namespace veloro::platform
