#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

#include "support/http_client.hpp"

namespace harvio::zoom {

// Time-outs of every request to Zoom: a connection must come up within 30 s,
// and a transfer that moves less than 1 byte a second for 60 s fails, so
// that a stalled server cannot hold a synchronisation for ever.
http::Timeouts request_timeouts();

// `text` with every occurrence of each non-empty secret replaced by
// "[redacted]": answers of Zoom are quoted in failure texts, and a server may
// echo what it was sent.
std::string redact(std::string text, std::initializer_list<std::string_view> secrets);

}  // namespace harvio::zoom
