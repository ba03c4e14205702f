// An in-memory shell for tests: windows record what was asked of them and
// fail where a test tells them to.
#pragma once

#include "shell/shell.h"

#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace veloro::shell::fake {

// A window options with the shell's defaults and the given label.
inline WindowOptions named(std::string label) {
  WindowOptions options;
  options.label = std::move(label);
  return options;
}

class FakeWindow final : public Window {
 public:
  explicit FakeWindow(WindowOptions options, std::shared_ptr<std::vector<std::string>> journal);

  const std::string& label() const override { return options.label; }

  Status show() override;
  Status hide() override;
  Status minimize() override;
  Status close() override;
  Status set_focus() override;
  Status set_always_on_top(bool on) override;
  Status set_skip_taskbar(bool on) override;
  Status set_decorations(bool on) override;
  Status set_resizable(bool on) override;
  Status set_shadow(bool on) override;
  Status set_position(PhysicalPosition position) override;
  Status set_size(PhysicalSize size) override;
  Status set_ignore_cursor_events(bool ignore) override;
  Status set_input_region(std::span<const PhysicalRect> rects) override;
  Status set_view_bounds(PhysicalRect bounds) override;
  Status navigate(const std::string& url) override;

  Result<std::optional<Monitor>> current_monitor() const override;
  Result<bool> is_visible() const override;
  Result<PhysicalPosition> outer_position() const override;
  Result<double> scale_factor() const override;
  Result<NativeHandle> native_handle() const override;

  // What the test arranges. `failing` maps an operation's name (as written
  // in the journal, without arguments) to the error it answers.
  WindowOptions options;
  std::map<std::string, std::string> failing;
  std::optional<Monitor> monitor;
  PhysicalPosition position;
  double scale = 1.0;
  NativeHandle handle = 0x1000;
  bool visible = false;
  bool ignores_cursor = false;
  // The last input region set, absent while the whole window or none of it
  // takes the pointer.
  std::optional<std::vector<PhysicalRect>> input_region;
  // The part of the window the page shows, absent while it shows all of it.
  std::optional<PhysicalRect> view_bounds;
  bool closed = false;
  std::string url;

 private:
  Status record(const std::string& op, const std::string& detail = "");

  std::shared_ptr<std::vector<std::string>> journal_;
  mutable std::mutex mutex_;
};

class FakeShell final : public Shell {
 public:
  FakeShell();

  WindowRef window(std::string_view label) const override;
  Result<WindowRef> create_window(const WindowOptions& options) override;
  Status emit(std::string_view event, std::string payload) override;
  bool has_listeners(std::string_view event) const override { return listened.contains(std::string(event)); }

  // Adds a window as if the shell had built it at start-up.
  std::shared_ptr<FakeWindow> add(WindowOptions options);
  std::shared_ptr<FakeWindow> fake(std::string_view label) const;

  // Waits up to `timeout` until `count` events have been emitted, from any
  // thread; answers a copy of them.
  std::vector<std::pair<std::string, std::string>> wait_for_emitted(std::size_t count,
                                                                    std::chrono::milliseconds timeout);

  // Every operation on every window, in order: "overlay:set_size 1280x800".
  std::shared_ptr<std::vector<std::string>> journal;
  // Read directly only when nothing else emits.
  std::vector<std::pair<std::string, std::string>> emitted;
  std::optional<std::string> emit_failure;
  std::set<std::string> listened;
  std::optional<std::string> create_failure;

 private:
  std::map<std::string, std::shared_ptr<FakeWindow>, std::less<>> windows_;
  std::mutex emitted_mutex_;
  std::condition_variable emitted_signal_;
};

}  // namespace veloro::shell::fake
