#pragma once

#include <string>
#include <vector>

#include "lib/asset_table.hpp"
#include "platform/gtk/host.hpp"

namespace harvio::app {

struct AppIdentity {
  std::string product_name;
  std::string version;
  std::string identifier;  // also the single-instance name on the session bus
  std::string package_name;
  std::string package_description;
  std::string package_authors;
};

// The fixed description of the program that the window host needs before it
// starts. Built into the program; the user's own settings live in the database.
struct AppContext {
  AppIdentity identity;
  std::vector<platform::gtk::WindowConfig> windows;  // only "main"
  platform::gtk::Icon default_window_icon;           // 32 x 32 RGBA, also the tray icon
  std::string frontend_dist;                         // where the page's build puts its output
  std::string dev_url;  // development server; the program never uses it
  AssetTable assets;
};

// The configuration with `assets` inside it. Throws only when memory runs out.
AppContext build_app_context(AssetTable assets);

}  // namespace harvio::app
