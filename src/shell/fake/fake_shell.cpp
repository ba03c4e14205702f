/*
 * Implements windows and event emission in memory. Operations that act on a window go through
 * record, which writes the journal and decides the outcome; fields that mirror an operation change
 * only when it succeeds. Queries stay out of the journal but can still be made to fail. The
 * windows of one FakeShell share its journal, which keeps their operations in one sequence, while
 * emitted events go to a separate list that wait_for_emitted can wait on.
 */
#include "shell/fake/fake_shell.h"

#include "shell/label.h"

namespace veloro::shell::fake {

FakeWindow::FakeWindow(WindowOptions s, std::shared_ptr<std::vector<std::string>> journal)
    : options(std::move(s)), journal_(std::move(journal)) {
  visible = options.visible;
  // For other kinds of page the url stays empty until a navigate succeeds.
  if (options.page.kind == Page::Kind::external) url = options.page.location;
}

// Writes the journal entry before checking anything, so refused operations appear there too. A
// closed window refuses with its own error, ahead of one arranged in failing. With the label
// "main", set_size(1280x800) is written as "main:set_size 1280x800".
Status FakeWindow::record(const std::string& op, const std::string& detail) {
  std::lock_guard lock(mutex_);
  journal_->push_back(options.label + ":" + op + (detail.empty() ? "" : " " + detail));
  if (closed) return fail("a janela '" + options.label + "' foi fechada");
  if (const auto it = failing.find(op); it != failing.end()) return fail(it->second);
  return {};
}

Status FakeWindow::show() {
  auto s = record("show");
  if (s) visible = true;
  return s;
}
Status FakeWindow::hide() {
  auto s = record("hide");
  if (s) visible = false;
  return s;
}
Status FakeWindow::minimize() { return record("minimize"); }
Status FakeWindow::close() {
  auto s = record("close");
  // The window stays in the shell's map after this; FakeShell::fake treats it as absent because of
  // the flag.
  if (s) closed = true;
  return s;
}
Status FakeWindow::set_focus() { return record("set_focus"); }
Status FakeWindow::set_always_on_top(bool on) { return record("set_always_on_top", on ? "true" : "false"); }
Status FakeWindow::set_skip_taskbar(bool on) { return record("set_skip_taskbar", on ? "true" : "false"); }
Status FakeWindow::set_decorations(bool on) { return record("set_decorations", on ? "true" : "false"); }
Status FakeWindow::set_resizable(bool on) { return record("set_resizable", on ? "true" : "false"); }
Status FakeWindow::set_shadow(bool on) { return record("set_shadow", on ? "true" : "false"); }
Status FakeWindow::set_position(PhysicalPosition p) {
  auto s = record("set_position", std::to_string(p.x) + "," + std::to_string(p.y));
  if (s) position = p;
  return s;
}
Status FakeWindow::set_size(PhysicalSize size) {
  return record("set_size", std::to_string(size.width) + "x" + std::to_string(size.height));
}
Status FakeWindow::set_ignore_cursor_events(bool ignore) {
  auto s = record("set_ignore_cursor_events", ignore ? "true" : "false");
  if (s) {
    ignores_cursor = ignore;
    // The setting covers the whole window, so it replaces rectangles set earlier.
    input_region.reset();
  }
  return s;
}
Status FakeWindow::set_input_region(std::span<const PhysicalRect> rects) {
  std::string detail;
  for (const auto& r : rects) {
    if (!detail.empty()) detail += ' ';
    // A 100 by 50 rectangle at 10,20 is written "100x50+10+20", with a space between rectangles.
    detail.append(std::to_string(r.width)).append("x").append(std::to_string(r.height));
    detail.append("+").append(std::to_string(r.x)).append("+").append(std::to_string(r.y));
  }
  auto s = record("set_input_region", detail);
  if (s) {
    ignores_cursor = false;
    // An empty span still leaves a region that is present but holds no rectangles, unlike the
    // reset in set_ignore_cursor_events.
    input_region.emplace(rects.begin(), rects.end());
  }
  return s;
}
Status FakeWindow::set_view_bounds(PhysicalRect bounds) {
  auto s = record("set_view_bounds", std::to_string(bounds.width) + "x" + std::to_string(bounds.height) + "+" +
                                         std::to_string(bounds.x) + "+" + std::to_string(bounds.y));
  if (s) view_bounds = bounds;
  return s;
}
Status FakeWindow::navigate(const std::string& to) {
  auto s = record("navigate", to);
  if (s) {
    url = to;
    // After a successful navigation the page counts as filling the window again; a failed one
    // keeps the old bounds.
    view_bounds.reset();
  }
  return s;
}

// Like the queries below, this does not look at closed, so a window still held after closing keeps
// answering. An absent monitor is a success with an empty optional, not a failure.
Result<std::optional<Monitor>> FakeWindow::current_monitor() const {
  std::lock_guard lock(mutex_);
  if (const auto it = failing.find("current_monitor"); it != failing.end()) return fail(it->second);
  return monitor;
}
Result<bool> FakeWindow::is_visible() const {
  std::lock_guard lock(mutex_);
  if (const auto it = failing.find("is_visible"); it != failing.end()) return fail(it->second);
  return visible;
}
Result<PhysicalPosition> FakeWindow::outer_position() const {
  std::lock_guard lock(mutex_);
  if (const auto it = failing.find("outer_position"); it != failing.end()) return fail(it->second);
  return position;
}
Result<double> FakeWindow::scale_factor() const {
  std::lock_guard lock(mutex_);
  if (const auto it = failing.find("scale_factor"); it != failing.end()) return fail(it->second);
  return scale;
}
Result<NativeHandle> FakeWindow::native_handle() const {
  std::lock_guard lock(mutex_);
  if (const auto it = failing.find("native_handle"); it != failing.end()) return fail(it->second);
  return handle;
}

FakeShell::FakeShell() : journal(std::make_shared<std::vector<std::string>>()) {}

WindowRef FakeShell::window(std::string_view label) const { return fake(label); }

// Answers null for an unknown label and for a closed window alike, which lets create_window use a
// closed window's label again.
std::shared_ptr<FakeWindow> FakeShell::fake(std::string_view label) const {
  const auto it = windows_.find(label);
  if (it == windows_.end() || it->second->closed) return nullptr;
  return it->second;
}

Result<WindowRef> FakeShell::create_window(const WindowOptions& options) {
  // The label is checked first, then the arranged failure, then duplicates. A refusal at any of
  // these steps adds neither a window nor a journal entry.
  if (auto valid = check_label(options.label); !valid) return fail(valid.error());
  if (create_failure) return fail(*create_failure);
  if (fake(options.label)) return fail("já existe uma janela com o rótulo '" + options.label + "'");
  journal->push_back(options.label + ":create");
  return WindowRef(add(options));
}

Status FakeShell::emit(std::string_view event, std::string payload) {
  // A refused event is not stored, so it does not count towards wait_for_emitted.
  if (emit_failure) return fail(*emit_failure);
  {
    std::lock_guard lock(emitted_mutex_);
    emitted.emplace_back(std::string(event), std::move(payload));
  }
  emitted_signal_.notify_all();
  return {};
}

std::vector<std::pair<std::string, std::string>> FakeShell::wait_for_emitted(std::size_t count,
                                                                             std::chrono::milliseconds timeout) {
  std::unique_lock lock(emitted_mutex_);
  // The condition is tested before waiting, so events emitted earlier count. After a timeout the
  // list may hold fewer than count entries; callers must check its size.
  emitted_signal_.wait_for(lock, timeout, [&] { return emitted.size() >= count; });
  return emitted;
}

std::shared_ptr<FakeWindow> FakeShell::add(WindowOptions options) {
  auto window = std::make_shared<FakeWindow>(std::move(options), journal);
  // Replaces the entry of a window with the same label. Whoever still holds the old window keeps
  // it alive through the shared pointer.
  windows_.insert_or_assign(window->label(), window);
  return window;
}

}  // namespace veloro::shell::fake
