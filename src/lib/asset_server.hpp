#pragma once

#include <string_view>

#include "lib/asset_table.hpp"
#include "platform/gtk/host.hpp"

namespace harvio::app {

// The harvio://app/ answer for `path`: the file with its content type, or
// 404 "Not Found" (text/plain) for a path outside the table. Any thread.
platform::gtk::SchemeAnswer serve_asset(const AssetTable& table, std::string_view path);

}  // namespace harvio::app
