#pragma once

#include <gtk/gtk.h>

#include <functional>

#include "platform/desktop.hpp"

namespace harvio::platform::gtk {

// Opens with GIO's default handlers; picks a folder with GtkFileChooserNative
// (the desktop portal's dialog where one runs, else GTK's own), modal to the
// window that `parent` answers when the picker opens.
class GtkDesktop final : public platform::Desktop {
 public:
  explicit GtkDesktop(std::function<GtkWindow*()> parent) : parent_(std::move(parent)) {}

  Status open(std::string_view target, OpenKind kind) override;

  // The dialog is started from an idle callback, never inside the caller
  // (which may be a signal handler of the page), and `done` runs when it closes.
  void pick_folder(FolderPicked done) override;

 private:
  std::function<GtkWindow*()> parent_;
};

}  // namespace harvio::platform::gtk
