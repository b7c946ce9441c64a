/*
 * Runs the one-time setup. It starts the command back end and stores it in the shared state. Then,
 * only when the application has a default window icon, it adds a tray whose menu and icon clicks
 * go to the handlers.
 */
#include "lib/setup.hpp"

#include "lib/handlers.hpp"

namespace harvio::app {

namespace {

std::vector<platform::gtk::TrayMenuItem> tray_menu() {
  const platform::gtk::TrayMenuItem quit{.id = "quit", .label = "Quit Harvio", .enabled = true};
  const platform::gtk::TrayMenuItem show{.id = "show", .label = "Open Dashboard", .enabled = true};
  return {show, quit};
}

std::string setup_hook_error(std::string_view text) {
  return "Failed to setup app: error encountered during setup hook: " + std::string(text);
}

}  // namespace

Status setup_app(platform::gtk::Application& application, AppState& state) {
  auto backend = commands::start_backend({
      .app = application.app_handle(),
      .desktop = application.desktop(),
      .main = application.main_thread(),
      .endpoints = {},
      .oauth_port = commands::kOAuthCallbackPort,
  });
  // A back-end failure returns before any tray is added and leaves state.backend empty, so every
  // later invoke is rejected.
  if (!backend) {
    return fail(std::move(backend.error()));
  }
  state.backend = std::move(*backend);

  const auto& icon = application.default_window_icon();
  // With no icon, no tray is created and setup still succeeds.
  if (!icon) {
    return {};
  }
  auto tray = application.add_tray({
      .icon = *icon,
      .menu = tray_menu(),
      .on_menu = handle_tray_menu_event,
      .on_icon = handle_tray_icon_event,
  });
  if (!tray) {
    return fail(setup_hook_error(tray.error()));
  }
  return {};
}

}  // namespace harvio::app
