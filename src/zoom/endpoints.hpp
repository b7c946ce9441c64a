#pragma once

#include <string>

namespace harvio::zoom {

// Where Zoom is reached. The program always uses the defaults; tests point
// the client at a local server.
struct Endpoints {
  std::string oauth_base = "https://zoom.us";    // "/oauth/authorize", "/oauth/token"
  std::string api_base = "https://api.zoom.us";  // "/v2/users/me/recordings"
};

}  // namespace harvio::zoom
