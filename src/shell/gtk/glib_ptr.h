// GLib references that end with their owner: a GObject, or a GVariant.
#pragma once

#include <glib-object.h>

#include <memory>

namespace veloro::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GVariantUnref {
  void operator()(GVariant* value) const { g_variant_unref(value); }
};

using GVariantPtr = std::unique_ptr<GVariant, GVariantUnref>;

}  // namespace veloro::shell::gtk
