#include "shell/gtk/gtk_window.h"

#include "shell/gtk/main_thread.h"

#include "shell/gtk/gdk_x11.h"

#include <algorithm>
#include <cmath>
#include <memory>

namespace veloro::shell::gtk {
namespace {

int to_logical(int physical, int scale) { return static_cast<int>(std::lround(static_cast<double>(physical) / scale)); }

using Region = std::unique_ptr<cairo_region_t, decltype(&cairo_region_destroy)>;

Region region_of(std::span<const GdkRectangle> rects) {
  Region region(cairo_region_create(), &cairo_region_destroy);
  for (const auto& r : rects) cairo_region_union_rectangle(region.get(), &r);
  return region;
}

// Outward, so that no device pixel of a region is left out.
GdkRectangle logical_rect(const PhysicalRect& r, int scale) {
  const int left = static_cast<int>(std::floor(static_cast<double>(r.x) / scale));
  const int top = static_cast<int>(std::floor(static_cast<double>(r.y) / scale));
  const int right = static_cast<int>(std::ceil((static_cast<double>(r.x) + r.width) / scale));
  const int bottom = static_cast<int>(std::ceil((static_cast<double>(r.y) + r.height) / scale));
  return {left, top, right - left, bottom - top};
}

}  // namespace

GtkShellWindow::GtkShellWindow(const WindowOptions& options, WebKitWebView* view, std::function<void()> on_destroyed)
    : label_(options.label),
      window_(gtk_window_new(GTK_WINDOW_TOPLEVEL)),
      view_(view),
      on_destroyed_(std::move(on_destroyed)),
      resizable_(options.resizable),
      maximizable_(options.maximizable),
      minimizable_(options.minimizable),
      closable_(options.closable),
      transparent_(options.transparent) {
  GtkWindow* w = GTK_WINDOW(window_);
  gtk_window_set_title(w, options.title.c_str());
  gtk_window_set_role(w, options.label.c_str());
  const int width = static_cast<int>(options.inner_size.width);
  const int height = static_cast<int>(options.inner_size.height);
  gtk_window_set_default_size(w, width, height);
  if (!options.resizable) gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
  gtk_window_set_resizable(w, options.resizable);
  if (options.min_size) {
    GdkGeometry geometry{};
    geometry.min_width = static_cast<int>(options.min_size->width);
    geometry.min_height = static_cast<int>(options.min_size->height);
    gtk_window_set_geometry_hints(w, nullptr, &geometry, GDK_HINT_MIN_SIZE);
  }
  if (options.position) {
    gtk_window_move(w, static_cast<int>(options.position->x), static_cast<int>(options.position->y));
  } else {
    gtk_window_set_position(w, GTK_WIN_POS_CENTER);
  }
  gtk_window_set_decorated(w, options.decorations);
  gtk_window_set_keep_above(w, options.always_on_top);
  gtk_window_set_skip_taskbar_hint(w, options.skip_taskbar);
  gtk_window_set_focus_on_map(w, options.focused);
  gtk_window_set_deletable(w, options.closable);
  if (options.transparent) {
    GdkScreen* screen = gtk_widget_get_screen(window_);
    if (GdkVisual* rgba = gdk_screen_get_rgba_visual(screen)) gtk_widget_set_visual(window_, rgba);
    gtk_widget_set_app_paintable(window_, TRUE);
    apply_backdrop();
  }
  if (transparent_) {
    sheet_ = gtk_fixed_new();
    // The window takes its size from the sheet; the view on it asks for the
    // part it shows, at first all of it.
    int width_request = -1;
    int height_request = -1;
    gtk_widget_get_size_request(GTK_WIDGET(view_), &width_request, &height_request);
    gtk_widget_set_size_request(sheet_, width_request, height_request);
    gtk_fixed_put(GTK_FIXED(sheet_), GTK_WIDGET(view_), 0, 0);
    g_signal_connect_after(sheet_, "size-allocate", G_CALLBACK(on_sheet_allocated), this);
    gtk_container_add(GTK_CONTAINER(window_), sheet_);
    gtk_widget_show(sheet_);
  } else {
    gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  }
  gtk_widget_show(GTK_WIDGET(view_));

  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(window_, "configure-event", G_CALLBACK(on_configure), this);
  g_signal_connect(window_, "map", G_CALLBACK(on_map_changed), this);
  g_signal_connect(window_, "unmap", G_CALLBACK(on_map_changed), this);
  g_signal_connect(window_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
  if (transparent_) {
    g_signal_connect(gtk_widget_get_screen(window_), "composited-changed", G_CALLBACK(on_composited_changed), this);
  }

  gtk_widget_realize(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (GDK_IS_X11_WINDOW(gdk_window)) xid_ = gdk_x11_window_get_xid(gdk_window);
  apply_functions();
  track_geometry();
  if (options.visible) gtk_widget_show(window_);
}

void GtkShellWindow::load(const std::string& url) { webkit_web_view_load_uri(view_, url.c_str()); }

void GtkShellWindow::load_started() {
  loading_ = true;
  if (!view_bounds_) return;
  view_bounds_.reset();
  place_view();
}

void GtkShellWindow::load_settled() { loading_ = false; }

Status GtkShellWindow::gone() const { return fail("a janela '" + label_ + "' foi fechada"); }

Status GtkShellWindow::on_window(const std::function<Status(GtkWindow*)>& op) {
  return run_on_main([&]() -> Status {
    if (closed_) return gone();
    return op(GTK_WINDOW(window_));
  });
}

// The window-manager functions (maximise, minimise, close, resize) follow the
// window's own flags.
void GtkShellWindow::apply_functions() {
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (!gdk_window) return;
  int functions = GDK_FUNC_MOVE;
  if (resizable_) functions |= GDK_FUNC_RESIZE;
  if (resizable_ && maximizable_) functions |= GDK_FUNC_MAXIMIZE;
  if (minimizable_) functions |= GDK_FUNC_MINIMIZE;
  if (closable_) functions |= GDK_FUNC_CLOSE;
  gdk_window_set_functions(gdk_window, static_cast<GdkWMFunction>(functions));
}

void GtkShellWindow::track_geometry() {
  scale_ = gtk_widget_get_scale_factor(window_);
  GdkWindow* gdk_window = gtk_widget_get_window(window_);
  if (gdk_window && gtk_widget_get_mapped(window_)) {
    GdkRectangle frame;
    gdk_window_get_frame_extents(gdk_window, &frame);
    x_ = frame.x * scale_;
    y_ = frame.y * scale_;
  } else {
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    x_ = x * scale_;
    y_ = y * scale_;
  }
}

void GtkShellWindow::on_destroy(GtkWidget*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  // The shell's handlers on the view carry this window as their data.
  g_signal_handlers_disconnect_by_data(webkit_web_view_get_user_content_manager(window->view_), self);
  g_signal_handlers_disconnect_by_data(window->view_, self);
  g_signal_handlers_disconnect_by_data(gtk_widget_get_screen(window->window_), self);
  window->closed_ = true;
  window->mapped_ = false;
  // The callback may drop the last reference to this window.
  const auto destroyed = std::move(window->on_destroyed_);
  if (destroyed) destroyed();
}

gboolean GtkShellWindow::on_configure(GtkWidget*, GdkEvent*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->track_geometry();
  return FALSE;
}

void GtkShellWindow::on_map_changed(GtkWidget* widget, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->mapped_ = gtk_widget_get_mapped(widget) != FALSE;
  window->track_geometry();
}

void GtkShellWindow::on_scale_changed(GObject*, GParamSpec*, gpointer self) {
  static_cast<GtkShellWindow*>(self)->track_geometry();
}

void GtkShellWindow::on_composited_changed(GdkScreen*, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  window->apply_backdrop();
  window->apply_visible_shape();
}

// A window that changes size gives its page the whole of it again: the page
// reads the new size from its viewport, and asks for its part anew.
void GtkShellWindow::on_sheet_allocated(GtkWidget*, GdkRectangle* allocation, gpointer self) {
  auto* window = static_cast<GtkShellWindow*>(self);
  if (allocation->width != window->sheet_size_.width || allocation->height != window->sheet_size_.height) {
    window->sheet_size_ = {0, 0, allocation->width, allocation->height};
    window->view_bounds_.reset();
  }
  window->place_view();
}

// The view asks for its part of the sheet, and takes it at once: a page that
// starts loading reads its viewport before the window's next layout, which
// then gives the view the same part. Both the part it leaves and the part it
// takes are drawn again, so nothing it showed stays behind.
void GtkShellWindow::place_view() {
  if (!sheet_) return;
  const GdkRectangle wanted = view_bounds_.value_or(sheet_size_);
  GdkRectangle was{0, 0, 0, 0};
  gtk_container_child_get(GTK_CONTAINER(sheet_), GTK_WIDGET(view_), "x", &was.x, "y", &was.y, nullptr);
  gtk_widget_get_size_request(GTK_WIDGET(view_), &was.width, &was.height);
  if (was.x == wanted.x && was.y == wanted.y && was.width == wanted.width && was.height == wanted.height) return;
  gtk_widget_set_size_request(GTK_WIDGET(view_), wanted.width, wanted.height);
  gtk_fixed_move(GTK_FIXED(sheet_), GTK_WIDGET(view_), wanted.x, wanted.y);
  GtkAllocation sheet;
  gtk_widget_get_allocation(sheet_, &sheet);
  if (gtk_widget_get_visible(GTK_WIDGET(view_))) {
    GtkRequisition measured;
    gtk_widget_get_preferred_size(GTK_WIDGET(view_), &measured, nullptr);
    GtkAllocation at{sheet.x + wanted.x, sheet.y + wanted.y, wanted.width, wanted.height};
    gtk_widget_size_allocate(GTK_WIDGET(view_), &at);
  }
  GdkRectangle changed;
  gdk_rectangle_union(&was, &wanted, &changed);
  gtk_widget_queue_draw_area(sheet_, changed.x, changed.y, changed.width, changed.height);
}

// Where WebKit hands its frames over in shared memory, it lays each update
// over what the view held before: a pixel that turns clear or translucent
// keeps what was drawn there, and a closed notice's text stays under the glass
// that moves into its place. Without a compositing manager nothing on screen
// shows the window's alpha, its clear pixels come out black, so the page is
// drawn on opaque black: the same colours, and every update replaces what it
// covers.
void GtkShellWindow::apply_backdrop() {
  const bool composited = gdk_screen_is_composited(gtk_widget_get_screen(window_)) != FALSE;
  const GdkRGBA backdrop{0, 0, 0, composited ? 0.0 : 1.0};
  webkit_web_view_set_background_color(view_, &backdrop);
}

// Without a compositing manager the clear pixels of a transparent window come
// out black, and a sheet over the monitor would hide the desktop. Such a
// window, once its input has been set, shows only what the page draws (the
// regions that take the pointer), over the desktop as it is, also while a
// drag has the whole window take the pointer.
void GtkShellWindow::apply_visible_shape() {
  if (!transparent_ || !has_input_region_) return;
  if (gdk_screen_is_composited(gtk_widget_get_screen(window_))) {
    gtk_widget_shape_combine_region(window_, nullptr);
    return;
  }
  const Region region = region_of(drawn_region_);
  gtk_widget_shape_combine_region(window_, region.get());
}

Status GtkShellWindow::show() {
  return on_window([](GtkWindow* w) {
    gtk_widget_show(GTK_WIDGET(w));
    return Status{};
  });
}

Status GtkShellWindow::hide() {
  return on_window([](GtkWindow* w) {
    gtk_widget_hide(GTK_WIDGET(w));
    return Status{};
  });
}

Status GtkShellWindow::minimize() {
  return on_window([](GtkWindow* w) {
    gtk_window_iconify(w);
    return Status{};
  });
}

Status GtkShellWindow::close() {
  return on_window([](GtkWindow* w) {
    gtk_widget_destroy(GTK_WIDGET(w));
    return Status{};
  });
}

Status GtkShellWindow::set_focus() {
  return on_window([this](GtkWindow* w) -> Status {
    if (!gtk_widget_get_mapped(GTK_WIDGET(w))) return fail("a janela '" + label_ + "' não está visível");
    gtk_window_present(w);
    return {};
  });
}

Status GtkShellWindow::set_always_on_top(bool on) {
  return on_window([on](GtkWindow* w) {
    gtk_window_set_keep_above(w, on);
    return Status{};
  });
}

Status GtkShellWindow::set_skip_taskbar(bool on) {
  return on_window([on](GtkWindow* w) {
    gtk_window_set_skip_taskbar_hint(w, on);
    return Status{};
  });
}

Status GtkShellWindow::set_decorations(bool on) {
  return on_window([on](GtkWindow* w) {
    gtk_window_set_decorated(w, on);
    return Status{};
  });
}

Status GtkShellWindow::set_resizable(bool on) {
  return on_window([this, on](GtkWindow* w) {
    resizable_ = on;
    gtk_window_set_resizable(w, on);
    apply_functions();
    return Status{};
  });
}

// On X11 window shadows are drawn by the compositing manager for framed
// windows; an undecorated window has none. Nothing to change here.
Status GtkShellWindow::set_shadow(bool) {
  return on_window([](GtkWindow*) { return Status{}; });
}

Status GtkShellWindow::set_position(PhysicalPosition position) {
  return on_window([this, position](GtkWindow* w) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    gtk_window_move(w, to_logical(position.x, scale), to_logical(position.y, scale));
    track_geometry();
    return Status{};
  });
}

Status GtkShellWindow::set_size(PhysicalSize size) {
  return on_window([this, size](GtkWindow* w) -> Status {
    if (size.width <= 0 || size.height <= 0) {
      return fail("tamanho de janela inválido: " + std::to_string(size.width) + "x" + std::to_string(size.height));
    }
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    const int width = to_logical(size.width, scale);
    const int height = to_logical(size.height, scale);
    // A window the user cannot resize takes its size from its content, and
    // GTK never makes it smaller than its default size: both follow.
    if (!resizable_) {
      gtk_widget_set_size_request(GTK_WIDGET(view_), width, height);
      if (sheet_) {
        gtk_widget_set_size_request(sheet_, width, height);
        // A hidden window is laid out only once below: the view takes the
        // whole of it there, and asks for a part again once it shows.
        view_bounds_.reset();
        sheet_size_ = {0, 0, width, height};
      }
      gtk_window_set_default_size(w, width, height);
    }
    gtk_window_resize(w, width, height);
    if (!gtk_widget_get_visible(window_)) allocate_hidden(width, height);
    return {};
  });
}

// GTK sizes a hidden window only when it shows it, and a web view's viewport
// is its allocation: a page loading in a hidden window would lay itself out
// for the old size. So the window is allocated now; showing it later asks the
// X server for this same size and leaves the allocation as it is.
void GtkShellWindow::allocate_hidden(int width, int height) {
  GtkRequisition minimum;
  gtk_widget_get_preferred_size(window_, &minimum, nullptr);
  GtkAllocation allocation{0, 0, std::max(width, minimum.width), std::max(height, minimum.height)};
  gtk_widget_size_allocate(window_, &allocation);
}

Status GtkShellWindow::set_ignore_cursor_events(bool ignore) {
  return on_window([this, ignore](GtkWindow* w) {
    // An empty input region lets every click through to the windows below;
    // no region means the whole window receives input again.
    if (ignore) {
      has_input_region_ = true;
      const Region empty(cairo_region_create(), &cairo_region_destroy);
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w), empty.get());
      drawn_region_.clear();
      apply_visible_shape();
    } else {
      gtk_widget_input_shape_combine_region(GTK_WIDGET(w), nullptr);
    }
    return Status{};
  });
}

// The X server then routes each press by the window's input shape alone; an
// XWayland desktop that honours the shape makes it the surface's Wayland
// input region.
Status GtkShellWindow::set_input_region(std::span<const PhysicalRect> rects) {
  return on_window([this, rects](GtkWindow* w) {
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(w));
    std::vector<GdkRectangle> logical;
    logical.reserve(rects.size());
    for (const auto& r : rects) logical.push_back(logical_rect(r, scale));
    const Region region = region_of(logical);
    gtk_widget_input_shape_combine_region(GTK_WIDGET(w), region.get());
    has_input_region_ = true;
    drawn_region_ = std::move(logical);
    apply_visible_shape();
    return Status{};
  });
}

Status GtkShellWindow::set_view_bounds(PhysicalRect bounds) {
  return on_window([this, bounds](GtkWindow* w) -> Status {
    if (!sheet_) return fail("a janela '" + label_ + "' mostra a página inteira: só uma janela transparente mostra parte dela");
    if (bounds.width <= 0 || bounds.height <= 0) {
      return fail("limites de vista inválidos: " + std::to_string(bounds.width) + "x" + std::to_string(bounds.height));
    }
    // Asked by the page that is going away: the next one starts with the
    // whole window.
    if (loading_) return Status{};
    view_bounds_ = logical_rect(bounds, gtk_widget_get_scale_factor(GTK_WIDGET(w)));
    place_view();
    return Status{};
  });
}

Status GtkShellWindow::navigate(const std::string& url) {
  return on_window([this, &url](GtkWindow*) {
    load(url);
    return Status{};
  });
}

Result<std::optional<Monitor>> GtkShellWindow::current_monitor() const {
  return run_on_main<std::optional<Monitor>>([this]() -> Result<std::optional<Monitor>> {
    if (closed_) return fail(gone().error());
    int x = 0;
    int y = 0;
    gtk_window_get_position(GTK_WINDOW(window_), &x, &y);
    GdkMonitor* monitor = gdk_display_get_monitor_at_point(gtk_widget_get_display(window_), x, y);
    if (!monitor) return std::optional<Monitor>{};
    GdkRectangle area;
    gdk_monitor_get_geometry(monitor, &area);
    const int scale = gdk_monitor_get_scale_factor(monitor);
    return std::optional<Monitor>{Monitor{{area.x * scale, area.y * scale}, {area.width * scale, area.height * scale}}};
  });
}

Result<bool> GtkShellWindow::is_visible() const {
  if (closed_) return fail(gone().error());
  return mapped_.load();
}

Result<PhysicalPosition> GtkShellWindow::outer_position() const {
  if (closed_) return fail(gone().error());
  return PhysicalPosition{x_.load(), y_.load()};
}

Result<double> GtkShellWindow::scale_factor() const {
  if (closed_) return fail(gone().error());
  return static_cast<double>(scale_.load());
}

Result<NativeHandle> GtkShellWindow::native_handle() const {
  if (closed_) return fail(gone().error());
  if (xid_ == 0) return fail("a janela '" + label_ + "' não tem uma janela X11");
  return xid_.load();
}

}  // namespace veloro::shell::gtk
