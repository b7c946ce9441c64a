#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace harvio::testing {

// A server on 127.0.0.1 (port chosen by the system) that answers each
// request with the bytes its answer function gives, written as they are, and
// then closes the connection: for answers whose framing httplib never
// produces (a trailer of white space, a folded header line, Content-Length
// beside chunked framing, a 206 that lies). One connection at a time, on the
// server's own thread.
class RawHttpServer {
 public:
  // Gets the request's head (request line and header lines, up to and
  // without the empty line) and answers the whole response.
  using Answer = std::function<std::string(const std::string& request_head)>;

  explicit RawHttpServer(Answer answer);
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

// `body` as one chunk of chunked framing, the last chunk and then `trailer`
// (header lines with their line ends, for instance " \r\n") and the empty
// line.
std::string chunked_body(std::string_view body, std::string_view trailer = "");

}  // namespace harvio::testing
