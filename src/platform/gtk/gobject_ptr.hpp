/*
 * Deleters that let std::unique_ptr own one GObject reference, a GError or g_malloc'd memory, so
 * that each is released exactly once when its owner goes.
 */
#pragma once

#include <glib-object.h>

#include <memory>

namespace harvio::platform::gtk {

struct GObjectUnref {
  void operator()(gpointer object) const {
    if (object != nullptr) {
      g_object_unref(object);
    }
  }
};

// Owns one reference of a GObject.
template <class T>
using GObjectPtr = std::unique_ptr<T, GObjectUnref>;

struct GErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};

using GErrorPtr = std::unique_ptr<GError, GErrorFree>;

struct GFree {
  void operator()(gpointer memory) const { g_free(memory); }
};

using GCharPtr = std::unique_ptr<gchar, GFree>;

}  // namespace harvio::platform::gtk
