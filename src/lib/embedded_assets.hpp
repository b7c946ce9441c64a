#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace harvio::app {

// One file of the page as the build embeds it: Brotli-compressed bytes, the
// size they decompress to, and the content type chosen from the extension.
struct EmbeddedAsset {
  std::string_view path;  // "/index.html", "/assets/index-....js"
  std::string_view content_type;
  std::span<const std::uint8_t> compressed;
  std::size_t size = 0;
};

inline constexpr std::size_t kWindowIconSide = 32;
inline constexpr std::size_t kWindowIconBytes = kWindowIconSide * kWindowIconSide * 4;

// Generated at build time from the page's build output (or the placeholder
// page when the page is not built), sorted by path.
std::span<const EmbeddedAsset> embedded_assets();

// The 32 x 32 window and tray icon, raw RGBA, rows top to bottom.
std::span<const std::uint8_t, kWindowIconBytes> embedded_window_icon();

}  // namespace harvio::app
