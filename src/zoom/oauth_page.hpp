#pragma once

#include <string_view>

namespace harvio::zoom {

// The page the browser shows once the code has arrived.
extern const std::string_view oauth_success_page;

// The answer to every other request while the listener waits.
inline constexpr std::string_view oauth_waiting_text = "Waiting for Zoom authentication...";

}  // namespace harvio::zoom
