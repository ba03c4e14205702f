// What the host needs from a desktop webview shell: windows that show pages,
// named commands from pages, events to pages, global shortcuts for pages.
//
// Every window operation and query may be called from any thread; the shell
// marshals to its main loop where it has to. Sizes and positions named
// "physical" are device pixels; "logical" ones are CSS pixels.
#pragma once

#include "result.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace veloro::shell {

struct PhysicalPosition {
  int x = 0;
  int y = 0;
  bool operator==(const PhysicalPosition&) const = default;
};

struct PhysicalSize {
  int width = 0;
  int height = 0;
  bool operator==(const PhysicalSize&) const = default;
};

struct LogicalSize {
  double width = 0;
  double height = 0;
};

struct LogicalPosition {
  double x = 0;
  double y = 0;
};

struct PhysicalRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  bool operator==(const PhysicalRect&) const = default;
};

struct Monitor {
  PhysicalPosition position;
  PhysicalSize size;
};

// The platform's own window id (the X window id on X11, the HWND on Windows).
using NativeHandle = std::uint64_t;

// A page of the application's bundle ("login.html") or an outside address.
struct Page {
  enum class Kind { app, external };
  Kind kind = Kind::app;
  std::string location;

  static Page app(std::string file) { return {Kind::app, std::move(file)}; }
  static Page external(std::string url) { return {Kind::external, std::move(url)}; }
};

// Everything a window is built from. Defaults are the shell's own.
struct WindowOptions {
  std::string label;
  Page page;
  std::string title;
  LogicalSize inner_size{800, 600};
  std::optional<LogicalSize> min_size;
  std::optional<LogicalPosition> position;  // absent: centred
  bool resizable = true;
  bool maximizable = true;
  bool minimizable = true;
  bool closable = true;
  bool focused = true;
  bool transparent = false;
  bool visible = true;
  bool decorations = true;
  bool always_on_top = false;
  bool skip_taskbar = false;
  bool shadow = true;
};

class Window {
 public:
  virtual ~Window() = default;

  virtual const std::string& label() const = 0;

  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status minimize() = 0;
  virtual Status close() = 0;
  virtual Status set_focus() = 0;
  virtual Status set_always_on_top(bool on) = 0;
  virtual Status set_skip_taskbar(bool on) = 0;
  virtual Status set_decorations(bool on) = 0;
  virtual Status set_resizable(bool on) = 0;
  virtual Status set_shadow(bool on) = 0;
  virtual Status set_position(PhysicalPosition position) = 0;
  // Takes effect at once, hidden or not: the page's viewport follows before
  // the window is ever shown.
  virtual Status set_size(PhysicalSize size) = 0;
  // Ignoring cursor events lets every click through to the windows below;
  // not ignoring them makes the whole window receive the pointer.
  virtual Status set_ignore_cursor_events(bool ignore) = 0;
  // Only these rectangles of the window (physical pixels from its top-left
  // corner) receive the pointer; clicks anywhere else pass through.
  virtual Status set_input_region(std::span<const PhysicalRect> rects) = 0;
  // Shows the page in this part of a transparent window only (physical
  // pixels from the window's top-left corner): the page's viewport becomes
  // the rectangle, and the rest of the window stays clear. The engine then
  // repaints and composites that part alone. Each page that loads, and a
  // page whose window changes size, has the whole window again.
  virtual Status set_view_bounds(PhysicalRect bounds) = 0;
  virtual Status navigate(const std::string& url) = 0;

  virtual Result<std::optional<Monitor>> current_monitor() const = 0;
  virtual Result<bool> is_visible() const = 0;
  virtual Result<PhysicalPosition> outer_position() const = 0;
  virtual Result<double> scale_factor() const = 0;
  virtual Result<NativeHandle> native_handle() const = 0;
};

using WindowRef = std::shared_ptr<Window>;

// An event payload whose first member, "samples", is a block of 32-bit floats:
// a shell may carry those as they are instead of writing them as text.
class SamplesPayload {
 public:
  virtual ~SamplesPayload() = default;
  virtual std::span<const float> samples() const = 0;
  // The members after "samples", as one JSON object's text, in order.
  virtual void write_fields(std::string& out) const = 0;
  // The whole payload as JSON text.
  virtual void write_json(std::string& out) const = 0;
  // The stretch of time the samples cover. A shell that must drop some to
  // keep a page that stopped reading from piling them up measures by it.
  virtual double seconds() const = 0;
};

// The running shell as the host's code sees it (the "application handle").
class Shell {
 public:
  virtual ~Shell() = default;

  // The window with this label, or null.
  virtual WindowRef window(std::string_view label) const = 0;

  // Builds a window; fails with the shell's text (for example a label with
  // characters outside letters, digits, "-", "/", ":" and "_").
  virtual Result<WindowRef> create_window(const WindowOptions& options) = 0;

  // Sends an event to every page listening for it. `payload` is JSON text.
  // Callable from any thread; it queues and returns, never waiting.
  virtual Status emit(std::string_view event, std::string payload) = 0;

  // The same for a payload that carries samples. A page gets the payload's
  // members in order, with "samples" as a Float32Array holding exactly those
  // floats where the shell carries them as they are, or as the JSON text's
  // array of numbers (null for a value that is not finite) where it does not.
  virtual Status emit_samples(std::string_view event, const SamplesPayload& payload) {
    std::string text;
    payload.write_json(text);
    return emit(event, std::move(text));
  }

  // Whether any page listens for the event now, so a caller can skip building
  // a payload nobody will read. Callable from any thread.
  virtual bool has_listeners(std::string_view event) const = 0;
};

// One command call from a page. The caller is always a window of the
// capability showing a page of the application's own origin.
struct CommandCall {
  std::string name;
  nlohmann::json args;
  WindowRef caller;
};

// Answers a command call exactly once, from any thread: JSON text, or the
// failure text the page's promise rejects with.
using Responder = std::function<void(Result<std::string>)>;

using CommandHandler = std::function<void(Shell&, CommandCall, Responder)>;

// Runs once on the main thread after the start-up windows exist and before
// the event loop dispatches anything else; their pages load after it, with
// the geometry it gave their windows. A failure stops the process.
using BootStep = std::function<Status(Shell&)>;

}  // namespace veloro::shell
