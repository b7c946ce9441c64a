/*
 * Picks a served file's content type from its path: the extension after the last dot of the last
 * path segment is lower-cased and looked up in a fixed table. Anything not in the table is
 * application/octet-stream.
 */
#include "lib/content_type.hpp"

#include <array>
#include <string>
#include <utility>

#include "support/ascii.hpp"

namespace harvio::app {

namespace {

constexpr std::array<std::pair<std::string_view, std::string_view>, 10> kTypes{{
    {"html", "text/html"},
    {"htm", "text/html"},
    {"js", "text/javascript"},
    {"mjs", "text/javascript"},
    {"css", "text/css"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"json", "application/json"},
    {"ico", "image/x-icon"},
    {"woff2", "font/woff2"},
}};

// Only the last segment is searched, so "/a.b/file" has no extension. A trailing dot yields an
// empty extension, which matches no entry.
std::string lower_extension(std::string_view path) {
  const auto slash = path.rfind('/');
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.rfind('.');
  if (dot == std::string_view::npos) {
    return {};
  }
  return lower_case(name.substr(dot + 1));
}

}  // namespace

std::string_view content_type_for(std::string_view path) {
  const auto extension = lower_extension(path);
  for (const auto& [known, type] : kTypes) {
    if (extension == known) {
      return type;
    }
  }
  return "application/octet-stream";
}

}  // namespace harvio::app
