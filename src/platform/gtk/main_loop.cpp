/*
 * Hands work from any thread to the GLib main loop: each callable is moved to the heap, run once
 * and then freed by destroy_work when GLib drops the source.
 */
#include "platform/gtk/main_loop.hpp"

#include <glib.h>

namespace harvio::platform::gtk {

namespace {

gboolean run_once(gpointer data) {
  (*static_cast<std::function<void()>*>(data))();
  // One-shot: the source is removed after its single run.
  return G_SOURCE_REMOVE;
}

void destroy_work(gpointer data) {
  delete static_cast<std::function<void()>*>(data);
}

}  // namespace

void invoke_on_main(std::function<void()> work) {
  g_main_context_invoke_full(nullptr, G_PRIORITY_DEFAULT, run_once,
                             new std::function<void()>(std::move(work)), destroy_work);
}

void post_to_main(std::function<void()> work) {
  g_idle_add_full(G_PRIORITY_DEFAULT, run_once, new std::function<void()>(std::move(work)),
                  destroy_work);
}

}  // namespace harvio::platform::gtk
