#pragma once

#include <string>

#include "platform/gtk/host.hpp"

namespace harvio::app {

// Window, tray icon and tray menu handlers. The host calls them on the main
// thread; none of them fails: window operations that fail are ignored.

// A close request hides the window instead; every other event does nothing.
void handle_window_event(platform::gtk::Window& window, platform::gtk::WindowEvent& event);

// A left click (button released) shows and focuses window "main".
void handle_tray_icon_event(platform::gtk::Application& application,
                            const platform::gtk::TrayIconEvent& event);

// "show" shows and focuses window "main"; "quit" ends the process with 0 at
// once, whatever is running; any other id does nothing.
void handle_tray_menu_event(platform::gtk::Application& application, const std::string& item_id);

}  // namespace harvio::app
