#pragma once

#include <string_view>

namespace harvio::app {

// The content type a page file is served with, chosen by its extension
// (compared without regard to case): html, js, css, png, svg, json, ico and
// woff2 have their own; every other file is "application/octet-stream".
std::string_view content_type_for(std::string_view path);

}  // namespace harvio::app
