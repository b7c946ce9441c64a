#include "listener/framing.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "http/head.hpp"

namespace harvio::listener {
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
      // A bare line feed ends a line, as in an answer's head.
      {"POST / HTTP/1.1\r\nContent-Length: 5\n\r\nabcde", 42},
      {"GET / HTTP/1.1\r\nHost: x\n\nrest", 25},
      {chunked + "3\r\nabc\r\n", std::nullopt},
      {chunked + "3\r\nabc\r\n0\r\n", std::nullopt},
      {chunked + "3\r\nabc\r\n0\r\n\r\n", chunked.size() + 13},
      {chunked + "3;x=y\r\nabc\r\n0\r\nTrailer: t\r\n\r\nrest", chunked.size() + 29},
      {chunked + "zz\r\n", chunked.size() + 4},  // not a chunk: the parser refuses it
      {chunked + "0\r\nTrailer: t\r\n \r\n\nrest", chunked.size() + 19},  // a fold ends nothing
      // Chunked wins over a length, as in the parser.
      {"POST / HTTP/1.1\r\nContent-Length: 1\r\nTransfer-Encoding: chunked\r\n\r\n0\r\n\r\n", 71},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.received);
    EXPECT_EQ(whole_request_length(c.received), c.length);
  }
}

// The listener's watcher reads on from where the read before stopped: byte
// by byte, it frames every prefix as a reading of that prefix alone does.
TEST(RequestFraming, ReadingOnGivesWhatReadingAnewGives) {
  const std::string requests[] = {
      "GET /cb?code=c HTTP/1.1\r\nHost: x\r\n\r\nGET /next HTTP/1.1\r\n\r\n",
      "POST / HTTP/1.1\r\nContent-Length: 5\n\r\nabcdefg",
      "GET / HTTP/1.1\n\r\nrest",
      "GET / HTTP/1.1\r\nX: a\r\n\r\r\n\n",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3;x=y\r\nabc\r\n0\r\nT: t\r\n "
      "\r\n\r\nrest",
      "POST / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n3\r\nabc\r\nzz\r\n",
  };
  for (const auto& request : requests) {
    SCOPED_TRACE(request);
    RequestFraming framing;
    for (std::size_t size = 0; size <= request.size(); ++size) {
      const std::string_view prefix(request.data(), size);
      const auto framed = framing.whole_length(prefix);
      ASSERT_EQ(framed, whole_request_length(prefix)) << size << " bytes";
      if (framed)
        break;  // the watcher hands the request over
    }
  }
}

// The length a request's head frames and the length an answer's head states
// come from the same reading of the same header lines.
TEST(WholeRequestLength, ReadsTheLengthAsAnAnswersHeadDoes) {
  struct Case {
    std::vector<std::string> lines;  // header lines, without their line ends
    std::optional<std::uint64_t> length;
  };
  const Case cases[] = {
      {{"Content-Length: 5"}, 5},
      {{"content-LENGTH:  5 "}, 5},
      {{"Content-Length: 05"}, 5},
      {{"Content-Length: 5x"}, std::nullopt},
      {{"Content-Length: 5, 5"}, std::nullopt},
      {{"Content-Length: +5"}, std::nullopt},
      {{"Content-Length: -5"}, std::nullopt},
      {{"Content-Length: 0x5"}, std::nullopt},
      {{"Content-Length:"}, std::nullopt},
      {{"Content-Length: 18446744073709551616"}, std::nullopt},
      {{"Content-Length: 5", "Content-Length: 5"}, std::nullopt},
      {{"Content-Length: 3", "Content-Length: 5"}, std::nullopt},
      {{"Content-Length: 5", "Transfer-Encoding: gzip"}, std::nullopt},
      {{"Content-Length: 5", " 5"}, std::nullopt},  // the fold joins "5 5"
      {{"Content-Lengthx: 5"}, std::nullopt},
      {{"Content-Length : 5"}, std::nullopt},
  };
  const std::string body = "0123456789";
  for (const auto& c : cases) {
    std::string head;
    http::HeadReader answer;
    for (const auto& line : c.lines) {
      head += line + "\r\n";
      answer.add(line + "\r\n");
    }
    answer.add("\r\n");
    SCOPED_TRACE(head);
    const std::string request = "POST /cb HTTP/1.1\r\n" + head + "\r\n";

    EXPECT_EQ(answer.fields().content_length, c.length);
    EXPECT_EQ(whole_request_length(request + body), request.size() + c.length.value_or(0));
  }
}

TEST(WholeRequestLength, FramesChunksWhenAnAnswersHeadWouldReadThem) {
  const std::pair<std::vector<std::string>, bool> cases[] = {
      {{"Transfer-Encoding: chunked"}, true},
      {{"transfer-encoding: CHUNKED"}, true},
      {{"Transfer-Encoding: gzip, chunked"}, true},
      {{"Transfer-Encoding: gzip", "Transfer-Encoding: chunked"}, true},
      {{"Transfer-Encoding: chunked", "Transfer-Encoding: gzip"}, false},
      {{"Transfer-Encoding: chunkedx"}, false},
  };
  const std::string body = "3\r\nabc\r\n0\r\n\r\n";
  for (const auto& [lines, chunked] : cases) {
    std::string head;
    http::HeadReader answer;
    for (const auto& line : lines) {
      head += line + "\r\n";
      answer.add(line + "\r\n");
    }
    answer.add("\r\n");
    SCOPED_TRACE(head);
    const std::string request = "POST /cb HTTP/1.1\r\n" + head + "\r\n";

    EXPECT_EQ(answer.fields().chunked, chunked);
    EXPECT_EQ(whole_request_length(request + body), request.size() + (chunked ? body.size() : 0));
  }
}

}  // namespace
}  // namespace harvio::listener
