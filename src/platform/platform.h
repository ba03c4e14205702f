// The operating-system services the host needs beyond the shell. One
// implementation per platform; nothing of it leaks above this header.
#pragma once

#include "shell/shell.h"

#include <memory>
#include <optional>
#include <string>

namespace veloro::platform {

// What keeping a window out of screen captures came to.
enum class CaptureExclusion {
  excluded,     // absent from captures and shared screens
  degraded,     // in captures as an empty rectangle
  unsupported,  // seen in captures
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

  // Keeps the window out of screenshots, recordings and shared screens as
  // far as the system allows, falling back to what it offers instead.
  virtual CaptureExclusion exclude_from_capture(shell::NativeHandle window) = 0;

  // Lets captures see the window again. A refusal changes nothing for the
  // caller: no exclusion is promised any more either way.
  virtual void allow_capture(shell::NativeHandle window) = 0;

  // The pointer in physical screen pixels, or nothing when it cannot be read.
  // Called about 60 times a second from the click-through watcher, where the
  // platform uses one.
  virtual std::optional<shell::PhysicalPosition> cursor_position() = 0;

  // Presses Windows+H, which opens the system's voice typing where it has
  // one. Fails with the text the page shows when the system did not take the
  // whole key sequence; no key is left held down then.
  virtual Status start_voice_typing() = 0;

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
