#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/desktop.hpp"
#include "support/result.hpp"
#include "zoom/endpoints.hpp"

namespace harvio::commands {

// The authorize address: "response_type=code&client_id={}&redirect_uri={}"
// with the client id as it stands and the redirect address percent-encoded,
// then "&state=" and `state`.
std::string authorize_address(const zoom::Endpoints& endpoints, std::string_view client_id,
                              std::string_view redirect_uri, std::string_view state);

// A fresh OAuth state: 128 bits from the system's secure source, as 32
// lower-case hexadecimal digits.
Result<std::string> new_oauth_state();

// Connects the account: binds the loopback listener at `port`, then opens
// the authorize address in the browser (a port in use opens nothing; an
// opening that fails stops the listener before its text is answered), waits
// for the redirect carrying the code and this run's state, exchanges the code
// and stores the tokens. A task; it waits on its own worker, starting no
// other task, and the answer can come minutes later. Writes no log row and
// no history row.
Status connect_zoom(const zoom::Endpoints& endpoints, std::uint16_t port,
                    platform::Desktop& desktop);

}  // namespace harvio::commands
