/*
 * Implements the desktop for GTK. open passes straight to open_in_shell. pick_folder posts a task
 * to the main loop that builds a native folder chooser, modal to the window parent_ answers at
 * that moment. A heap Picking carries the dialog and the callback to on_response, which reads the
 * choice, releases the dialog and the Picking, and only then runs the callback.
 */
#include "platform/gtk/gtk_desktop.hpp"

#include <optional>
#include <string>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/main_loop.hpp"

namespace harvio::platform::gtk {

namespace {

struct Picking {
  GtkFileChooserNative* dialog;
  FolderPicked done;
};

std::optional<std::string> chosen_folder(GtkFileChooser* chooser) {
  GObjectPtr<GFile> file(gtk_file_chooser_get_file(chooser));
  if (!file) {
    return std::nullopt;
  }
  GCharPtr path(g_file_get_path(file.get()));
  if (!path) {
    return std::nullopt;  // a location without a file-system path
  }
  // g_filename_display_name turns the file-system encoding into UTF-8 text that the page can show.
  GCharPtr text(g_filename_display_name(path.get()));
  return std::string(text.get());
}

void on_response(GtkNativeDialog* dialog, gint response, gpointer user_data) {
  auto* picking = static_cast<Picking*>(user_data);
  std::optional<std::string> folder;
  if (response == GTK_RESPONSE_ACCEPT) {
    folder = chosen_folder(GTK_FILE_CHOOSER(dialog));
  }
  // The callback is moved out first so it survives deleting picking and runs only after the
  // dialog's reference is gone.
  auto done = std::move(picking->done);
  g_object_unref(picking->dialog);
  delete picking;
  done(std::move(folder));
}

void show_picker(GtkWindow* parent, FolderPicked done) {
  auto* dialog = gtk_file_chooser_native_new(nullptr, parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER,
                                             nullptr, nullptr);
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
  // The dialog's reference from gtk_file_chooser_native_new is held here and dropped in
  // on_response, together with this Picking.
  auto* picking = new Picking{dialog, std::move(done)};
  g_signal_connect(dialog, "response", G_CALLBACK(on_response), picking);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
}

}  // namespace

Status GtkDesktop::open(std::string_view target, OpenKind kind) {
  return open_in_shell(target, kind);
}

void GtkDesktop::pick_folder(FolderPicked done) {
  // parent_ is called inside the posted task, so the dialog attaches to the window that is current
  // when it opens.
  post_to_main([parent = parent_, done = std::move(done)]() mutable {
    show_picker(parent(), std::move(done));
  });
}

}  // namespace harvio::platform::gtk
