#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harvio::testing {

// An answer written in three parts: `at_once` as soon as the request has been
// read, then the bytes of `trickled` one a second, then `rest`.
struct PacedAnswer {
  std::string at_once;
  std::string trickled;
  std::string rest;
};

// A server on 127.0.0.1 (port chosen by the system) that reads each request
// (its head, and its body by its Content-Length), answers with bytes written
// as they are, and then closes the connection: for answers whose framing or
// pace httplib never produces (a trailer of white space, a folded header
// line, Content-Length beside chunked framing, a 206 that lies, a head that
// trickles). Each connection has its own thread; an answer ends early when
// the client goes away or the server ends.
class RawHttpServer {
 public:
  // Gets the request's head (request line and header lines, up to and
  // without the empty line) and answers the whole response at once.
  using Answer = std::function<std::string(const std::string& request_head)>;

  explicit RawHttpServer(Answer answer);
  // Gives every request the same paced answer.
  explicit RawHttpServer(PacedAnswer answer);
  ~RawHttpServer();
  RawHttpServer(const RawHttpServer&) = delete;
  RawHttpServer& operator=(const RawHttpServer&) = delete;

  bool listening() const;
  std::string url_of(std::string_view path) const;  // "http://127.0.0.1:N" + path
  std::vector<std::string> request_heads() const;   // in order of arrival

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// A response head with the status line and the given header lines (each
// without its line end), ended by its empty line.
std::string raw_head(std::string_view status_line, const std::vector<std::string>& header_lines);

// A complete HTTP/1.1 head for a 200 answer of `body_length` bytes of JSON.
std::string json_head(std::size_t body_length);

// `body` as one chunk of chunked framing, the last chunk and then `trailer`
// (header lines with their line ends, for instance " \r\n") and the empty
// line.
std::string chunked_body(std::string_view body, std::string_view trailer = "");

}  // namespace harvio::testing
