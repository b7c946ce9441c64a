#include "zoom/oauth_framing.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace harvio::zoom {
namespace {

TEST(WholeRequestLength, FindsWhereTheHeadAndItsBodyEnd) {
  struct Case {
    std::string received;
    std::optional<std::size_t> length;
  };
  const std::string head = "GET /cb?code=c HTTP/1.1\r\nHost: x\r\n\r\n";
  const std::string post = "POST / HTTP/1.1\r\ncontent-LENGTH:  5 \r\n\r\n";
  const std::string chunked = "POST / HTTP/1.1\r\nTransfer-Encoding: Chunked\r\n\r\n";
  const Case cases[] = {
      {"", std::nullopt},
      {"GET / HTTP/1.1\r\nHost: x\r\n", std::nullopt},
      {"GET / HTTP/1.1\r\nHost: x\r\n\r", std::nullopt},
      {head, head.size()},
      {head + "GET /next HTTP/1.1\r\n\r\n", head.size()},  // one request per connection
      {"GET / HTTP/1.1\n\r\n", 17},                        // the parser's own end of the head
      {post + "abc", std::nullopt},
      {post + "abcde", post.size() + 5},
      {post + "abcdefg", post.size() + 5},
      // A length the parser refuses ends the request at its head.
      {"POST / HTTP/1.1\r\nContent-Length: x\r\n\r\n", 38},
      // A header line without CR is not read, as the parser skips it.
      {"POST / HTTP/1.1\r\nContent-Length: 5\n\r\n", 37},
      {chunked + "3\r\nabc\r\n", std::nullopt},
      {chunked + "3\r\nabc\r\n0\r\n", std::nullopt},
      {chunked + "3\r\nabc\r\n0\r\n\r\n", chunked.size() + 13},
      {chunked + "3;x=y\r\nabc\r\n0\r\nTrailer: t\r\n\r\nrest", chunked.size() + 29},
      {chunked + "zz\r\n", chunked.size() + 4},  // not a chunk: the parser refuses it
      // Chunked wins over a length, as in the parser.
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    EXPECT_EQ(whole_request_length(c.received), c.length);
  }
}

}  // namespace
}  // namespace harvio::zoom
