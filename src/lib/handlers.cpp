/*
 * Hides window "main" instead of closing it, and shows and focuses it again from the tray. If the
 * window cannot be found, the show request is skipped silently.
 */
#include "lib/handlers.hpp"

namespace harvio::app {

namespace {

using platform::gtk::Application;

void show_main(Application& application) {
  auto* window = application.get_window("main");
  if (window == nullptr) {
    return;
  }
  (void)window->show();
  (void)window->set_focus();
}

}  // namespace

void handle_window_event(platform::gtk::Window& window, platform::gtk::WindowEvent& event) {
  if (event.kind() != platform::gtk::WindowEvent::Kind::close_requested) {
    return;
  }
  // Refusing the close keeps the window alive, so show_main can find it again later through
  // get_window.
  event.prevent_close();
  (void)window.hide();
}

void handle_tray_icon_event(Application& application, const platform::gtk::TrayIconEvent& event) {
  using platform::gtk::MouseButton;
  using platform::gtk::MouseButtonState;
  using Kind = platform::gtk::TrayIconEvent::Kind;
  if (event.kind == Kind::click && event.button == MouseButton::left &&
      event.button_state == MouseButtonState::up) {
    show_main(application);
  }
}

// The two ids are checked one after the other; "quit" reaches exit(0) before the "show" check.
void handle_tray_menu_event(Application& application, const std::string& item_id) {
  if (item_id == "quit") {
    application.exit(0);
  }
  if (item_id == "show") {
    show_main(application);
  }
}

}  // namespace harvio::app
