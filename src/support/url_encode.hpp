#pragma once

#include <string>
#include <string_view>

namespace harvio {

// Percent-encodes a text for one URL component: ASCII letters, digits and
// "-._~" stay, every other byte of the UTF-8 text becomes %XX (upper case).
std::string url_encode(std::string_view text);

}  // namespace harvio
