#pragma once

#include <gio/gio.h>

#include <memory>
#include <string>

#include "platform/gtk/host.hpp"

namespace harvio::platform::gtk {

// The tray icon: a StatusNotifierItem on the session bus with a dbusmenu
// menu. It owns org.kde.StatusNotifierItem-<pid>-1 and registers with every
// org.kde.StatusNotifierWatcher that appears; without a watcher it simply
// waits for one. Created and used on the main thread; it lives until the
// process ends.
class Tray {
 public:
  // Fails when the item cannot be exported on `bus`.
  static Result<std::unique_ptr<Tray>> create(GDBusConnection* bus, TrayOptions options,
                                              Application& application);
  ~Tray();
  Tray(const Tray&) = delete;
  Tray& operator=(const Tray&) = delete;

  struct State;  // the exported item, its menu and the callbacks; defined in tray.cpp

 private:
  explicit Tray(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The icon as the tray protocol carries it: ARGB32 pixels, bytes in network
// order (A, R, G, B).
std::string argb_pixels(const Icon& icon);

}  // namespace harvio::platform::gtk
