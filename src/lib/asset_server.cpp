/*
 * Turns a lookup in the asset table into a scheme answer.
 */
#include "lib/asset_server.hpp"

namespace harvio::app {

platform::gtk::SchemeAnswer serve_asset(const AssetTable& table, std::string_view path) {
  auto found = table.find(path);
  if (!found) {
    // A failed lookup, a stored file that does not decompress, answers 500 with the failure text.
    return {500, "text/plain", std::move(found.error())};
  }
  if (!*found) {
    return {404, "text/plain", "Not Found"};
  }
  return {200, std::move((*found)->content_type), std::move((*found)->bytes)};
}

}  // namespace harvio::app
