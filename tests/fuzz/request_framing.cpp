// The OAuth listener's request framing never frames more than it received,
// and a request is framed by its own bytes alone: a prefix of the input frames
// nothing while it is shorter than the framed request, and the same length
// once it holds it (so more bytes after a request change nothing). The
// prefixes checked are those that end at or next to a line feed, next to the
// framed length, and the whole input.
#include <fmt/format.h>

#include <optional>
#include <string>

#include "invariant.hpp"
#include "listener/framing.hpp"

namespace {

using harvio::listener::whole_request_length;

// Line feeds looked at in one input; enough for any head the seeds grow to.
constexpr std::size_t kMostLineFeeds = 256;

std::string shown(std::optional<std::size_t> length) {
  return length ? std::to_string(*length) : "nothing";
}

void check_prefix(std::string_view received, std::size_t length,
                  std::optional<std::size_t> framed) {
  if (length > received.size())
    return;
  const auto expected = framed && length >= *framed ? framed : std::nullopt;
  const auto got = whole_request_length(received.substr(0, length));
  if (got != expected)
    harvio::fuzz::broken("a prefix frames nothing before the request is whole and the same after",
                         fmt::format("the first {} of {} bytes frame {}; the whole input frames {}",
                                     length, received.size(), shown(got), shown(framed)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto received = harvio::fuzz::text_of(data, size);
  const auto framed = whole_request_length(received);
  if (framed && *framed > size)
    harvio::fuzz::broken("never frames more than it received",
                         fmt::format("{} bytes framed of {}", *framed, size));
  if (framed) {
    check_prefix(received, *framed - 1, framed);
    check_prefix(received, *framed, framed);
  }
  std::size_t line_feeds = 0;
  for (auto at = received.find('\n'); at != std::string_view::npos && line_feeds < kMostLineFeeds;
       at = received.find('\n', at + 1), ++line_feeds) {
    check_prefix(received, at, framed);
    check_prefix(received, at + 1, framed);
    check_prefix(received, at + 2, framed);
  }
  return 0;
}
