// A shell window on GTK 3 + WebKitGTK: one toplevel showing one web view.
#pragma once

#include "shell/shell.h"

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace veloro::shell::gtk {

class GtkShellWindow final : public Window {
 public:
  // Builds the toplevel and its web view (main thread). The view belongs to
  // the window; `on_destroyed` runs once when GTK destroys the window.
  GtkShellWindow(const WindowOptions& options, WebKitWebView* view, std::function<void()> on_destroyed);
  ~GtkShellWindow() override = default;
  GtkShellWindow(const GtkShellWindow&) = delete;
  GtkShellWindow& operator=(const GtkShellWindow&) = delete;

  const std::string& label() const override { return label_; }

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

  // Main thread only; null once the window is gone.
  WebKitWebView* view() const { return closed_ ? nullptr : view_; }
  void load(const std::string& url);
  // A page that starts loading starts with the whole window; until it
  // commits or fails, the page going away asks for nothing (main thread).
  void load_started();
  void load_settled();

 private:
  // Runs `op` on the main thread against the live window.
  Status on_window(const std::function<Status(GtkWindow*)>& op);
  Status gone() const;
  void track_geometry();
  void apply_functions();
  void allocate_hidden(int width, int height);
  void apply_visible_shape();
  void apply_backdrop();
  void place_view();

  static void on_destroy(GtkWidget*, gpointer self);
  static gboolean on_configure(GtkWidget*, GdkEvent*, gpointer self);
  static void on_map_changed(GtkWidget*, gpointer self);
  static void on_scale_changed(GObject*, GParamSpec*, gpointer self);
  static void on_composited_changed(GdkScreen*, gpointer self);
  static void on_sheet_allocated(GtkWidget*, GdkRectangle*, gpointer self);

  const std::string label_;
  GtkWidget* window_;
  WebKitWebView* view_;
  std::function<void()> on_destroyed_;
  bool resizable_;
  bool maximizable_;
  bool minimizable_;
  bool closable_;
  bool transparent_;
  // A transparent window holds its view on a sheet of its own size, where the
  // view may take a part of it only (main thread; logical pixels).
  GtkWidget* sheet_ = nullptr;
  GdkRectangle sheet_size_{0, 0, 0, 0};
  std::optional<GdkRectangle> view_bounds_;
  bool loading_ = false;
  // Main thread only. Whether the window's input was ever set, and the last
  // region given to take it, in logical pixels: what the page draws, kept
  // while the whole window takes the pointer for a drag.
  bool has_input_region_ = false;
  std::vector<GdkRectangle> drawn_region_;

  // Read by other threads without a trip through the main loop; written on
  // the main thread from GTK's own notifications.
  std::atomic<bool> closed_{false};
  std::atomic<bool> mapped_{false};
  std::atomic<int> x_{0};
  std::atomic<int> y_{0};
  std::atomic<int> scale_{1};
  std::atomic<NativeHandle> xid_{0};
};

}  // namespace veloro::shell::gtk
