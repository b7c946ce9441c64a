/*
 * Builds the application context on its own thread from the embedded assets, then checks the fixed
 * identity, the settings of the single main window and the window icon.
 */
#include <gtest/gtest.h>

#include "lib/app_context.hpp"
#include "lib/context_thread.hpp"
#include "lib/embedded_assets.hpp"

namespace harvio::app {
namespace {

TEST(AppContext, DescribesTheProgramAndItsOneWindow) {
  const auto context = build_context_on_thread(AssetTable(embedded_assets()));
  ASSERT_TRUE(context.has_value());
  EXPECT_EQ(context->identity.product_name, "Harvio");
  EXPECT_EQ(context->identity.version, "0.1.0");
  EXPECT_EQ(context->identity.identifier, "com.harvio.app");
  ASSERT_EQ(context->windows.size(), 1u);
  const auto& window = context->windows.front();
  EXPECT_EQ(window.label, "main");
  EXPECT_EQ(window.page, "index.html");
  EXPECT_EQ(window.title, "Harvio");
  EXPECT_EQ(window.width, 1100);
  EXPECT_EQ(window.height, 760);
  EXPECT_TRUE(window.visible);
  EXPECT_EQ(context->default_window_icon.width, 32);
  EXPECT_EQ(context->default_window_icon.height, 32);
  // 32 × 32 pixels × 4 RGBA bytes = 4096.
  EXPECT_EQ(context->default_window_icon.rgba.size(), 4096u);
  EXPECT_EQ(context->assets.entries().size(), embedded_assets().size());
}

TEST(AppContext, WindowIconIsNotBlank) {
  const auto icon = embedded_window_icon();
  std::size_t opaque = 0;
  // The loop starts at index 3 and steps by 4, so it visits only the alpha byte of each pixel.
  // More than 200 fully opaque pixels, plus a transparent first pixel, show that the icon is drawn
  // and not empty.
  for (std::size_t i = 3; i < icon.size(); i += 4) {
    opaque += icon[i] == 255 ? 1 : 0;
  }
  EXPECT_GT(opaque, 200u);
  EXPECT_EQ(icon[3], 0) << "the corner is transparent";
}

}  // namespace
}  // namespace harvio::app
