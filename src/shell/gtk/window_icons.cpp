#include "shell/gtk/window_icons.h"

#include "log_targets.h"
#include "shell/embedded_files.h"
#include "shell/gtk/glib_ptr.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gtk/gtk.h>

#include <memory>

namespace veloro::shell::gtk {
namespace {

struct GListOfObjects {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};

// The decoded image, or null with the reason logged: a window without an
// icon is still a window.
GdkPixbuf* decode(const EmbeddedFile& file) {
  GObjectPtr<GdkPixbufLoader> loader(gdk_pixbuf_loader_new());
  GError* raw = nullptr;
  const bool decoded = gdk_pixbuf_loader_write(loader.get(), file.bytes.data(), file.bytes.size(), &raw) &&
                       gdk_pixbuf_loader_close(loader.get(), &raw);
  std::unique_ptr<GError, GErrorFree> error(raw);
  GdkPixbuf* pixbuf = decoded ? gdk_pixbuf_loader_get_pixbuf(loader.get()) : nullptr;
  if (!pixbuf) {
    shell_log().warn("ícone {} ilegível: {}", file.path, error ? error->message : "sem imagem");
    return nullptr;
  }
  return GDK_PIXBUF(g_object_ref(pixbuf));
}

}  // namespace

void set_default_window_icons() {
  std::unique_ptr<GList, GListOfObjects> icons;
  for (const auto& file : icon_files()) {
    if (GdkPixbuf* pixbuf = decode(file)) icons.reset(g_list_prepend(icons.release(), pixbuf));
  }
  gtk_window_set_default_icon_list(icons.get());
}

}  // namespace veloro::shell::gtk
