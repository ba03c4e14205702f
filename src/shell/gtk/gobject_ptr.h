// A GObject reference that ends with its owner.
#pragma once

#include <glib-object.h>

#include <memory>

namespace veloro::shell::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};

template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

}  // namespace veloro::shell::gtk
