/*
 * Builds the program's fixed window-host configuration: its identity strings, one visible 1100 by
 * 760 main window showing index.html, the embedded window icon, and the asset table passed in.
 */
#include "lib/app_context.hpp"

#include "lib/embedded_assets.hpp"

namespace harvio::app {

namespace {

platform::gtk::Icon window_icon() {
  // The embedded pixels are copied into the icon's own RGBA vector, with kWindowIconSide as both
  // width and height.
  const auto pixels = embedded_window_icon();
  return {.rgba = {pixels.begin(), pixels.end()},
          .width = static_cast<int>(kWindowIconSide),
          .height = static_cast<int>(kWindowIconSide)};
}

}  // namespace

AppContext build_app_context(AssetTable assets) {
  return AppContext{
      .identity = {.product_name = "Harvio",
                   .version = "0.1.0",
                   .identifier = "com.harvio.app",
                   .package_name = "harvio-app",
                   .package_description = "A Harvio App",
                   .package_authors = "you"},
      .windows = {{.label = "main",
                   .page = "index.html",
                   .title = "Harvio",
                   .width = 1100,
                   .height = 760,
                   .visible = true}},
      .default_window_icon = window_icon(),
      .frontend_dist = "../dist",
      .dev_url = "http://localhost:1420/",
      .assets = assets,
  };
}

}  // namespace harvio::app
