#pragma once

#include <string_view>

namespace harvio::http {

// The standard reason phrase of a status code ("Not Found" for 404), or
// "<unknown status code>" for a code without one. HTTP/2 carries no phrase,
// so the phrase always comes from this table, never from the wire.
std::string_view reason_phrase(int status);

}  // namespace harvio::http
