#pragma once

#include <memory>

#include "commands/backend.hpp"
#include "platform/gtk/host.hpp"

namespace harvio::app {

// The application's shared state: the running back end with its one
// DownloadManager, which the dispatcher hands to the commands.
struct AppState {
  std::shared_ptr<commands::Backend> backend;
};

// The setup step, run once on the main thread after window "main" exists and
// before the first call of the page: the database, the download manager, the
// scheduler thread, then the tray with "Open Dashboard" and "Quit Harvio".
// The failure text is the whole message the program ends with (exit code 101).
Status setup_app(platform::gtk::Application& application, AppState& state);

}  // namespace harvio::app
