#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "http/reason_phrase.hpp"
#include "support/result.hpp"

namespace harvio::http {

struct Header {
  std::string name;
  std::string value;
};

// Zero means libcurl's own default (no low-speed limit, libcurl's connect
// time-out, no bound on the whole transfer).
struct Timeouts {
  std::chrono::seconds connect{0};
  // The transfer fails when it moves fewer than low_speed_bytes per second
  // for low_speed_time.
  std::uint32_t low_speed_bytes = 0;
  std::chrono::seconds low_speed_time{0};
  // The transfer fails when it has not ended this long after it started,
  // redirects and connecting included, however fast bytes arrive.
  std::chrono::milliseconds total{0};
};

// The stall bounds of every request to Zoom and of every download: connecting
// gives up after 30 s, and a body that moves less than 1 byte a second for
// 60 s fails as a stream error.
inline constexpr std::chrono::seconds kConnectTimeout{30};
inline constexpr std::uint32_t kLowSpeedBytes = 1;
inline constexpr std::chrono::seconds kLowSpeedTime{60};

enum class Method { get, post };

struct Request {
  Method method = Method::get;
  std::string url;
  std::vector<Header> headers;
  // Sent for Method::post as the body, with the content type
  // application/x-www-form-urlencoded; the caller encodes it.
  std::string form_body;
  Timeouts timeouts;
};

// The final response, after redirects.
struct Response {
  int status = 0;
  std::string reason;        // reason_phrase(status)
  std::string content_type;  // empty when the response has none
  // None also when a Transfer-Encoding frames the body (see HeadFields).
  std::optional<std::uint64_t> content_length;
  std::string body;
  // False when the body broke off after the head arrived; `body` then holds
  // only what came before the break.
  bool body_complete = true;
};

// The head of the final response of a streamed GET.
struct StreamHead {
  int status = 0;
  std::string reason;  // reason_phrase(status)
  // None also when a Transfer-Encoding frames the body (see HeadFields).
  std::optional<std::uint64_t> content_length;
  std::string content_type;  // empty when the response has none
  // The Content-Range header's value, trimmed; none when the response has none.
  std::optional<std::string> content_range;
};

struct StreamRequest {
  std::string url;
  std::optional<Header> extra_header;  // for instance Range
  Timeouts timeouts;
};

// Called once per transfer, when the head of the final response has ended at
// its empty line, with every header of that head (interim answers and
// redirects are never shown; a chunked body's trailer never adds to it).
// Answer false to stop the transfer there.
using HeadCallback = std::function<bool(const StreamHead&)>;

// Called for each piece of the body as it arrives; the span is only valid for
// the call. Answer false to stop the transfer there.
using ChunkCallback = std::function<bool(std::span<const char>)>;

// Called about once a second while the transfer runs, also while no byte
// arrives, and more often while bytes flow. Answer false to stop the transfer
// there.
using ProgressCallback = std::function<bool()>;

// Settings that only tests change; the program always uses the defaults.
struct ClientOptions {
  // A PEM file of the certificates to trust in place of the system's CA
  // store; empty: the system's store. A client with its own CA file keeps its
  // connections to itself.
  std::string ca_file;
  // Past this many bytes a buffered answer counts as a body that broke off.
  std::size_t max_buffered_body = 64 * 1024 * 1024;
};

enum class StreamEnd {
  finished,  // the whole body was delivered
  stopped,   // a callback answered false
};

// An HTTPS client for one operation. It follows up to 10 redirects (one that
// starts on https only to https), sends no User-Agent, verifies peers against
// the system's CA store and uses proxies as libcurl does by default (the
// proxy environment variables). Its connections outlive it: an idle
// connection goes back to a process-wide pool when the client ends, and a
// later client, on any thread, reuses it for a request to the same host.
//
// Failure texts are short descriptions of what went wrong, such as
// "Failed to connect to 127.0.0.1 port 9 after 0 ms: Couldn't connect to server".
// They never contain the request's address, so a token in a query string
// never reaches a failure text; callers add the context they need.
//
// A client is used by one thread at a time; it may move between threads.
class Client {
 public:
  Client();
  explicit Client(ClientOptions options);
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  // Sends the request and reads the whole final response into memory. Any
  // status is an answer, also one whose body broke off (see body_complete);
  // a failure is a transfer that ended before the final head arrived. A body
  // past max_buffered_body counts as broken off, and what was read of it is
  // dropped.
  Result<Response> send(const Request& request);

  // A GET whose body is handed over piece by piece; only one piece is held at
  // a time. A failure before on_head was called is a failure of the request
  // (nothing was received); a failure after it is a failure of the body.
  // Callbacks run on the calling thread, inside this call; an exception they
  // throw stops the transfer and becomes the failure text.
  Result<StreamEnd> stream_get(const StreamRequest& request, const HeadCallback& on_head,
                               const ChunkCallback& on_chunk,
                               const ProgressCallback& on_progress = {});

 private:
  struct Handle;
  std::unique_ptr<Handle> handle_;
};

// Closes every connection that waits in the pool for reuse. For a test
// server that stops: it would wait for an idle connection to end.
void close_idle_connections();

}  // namespace harvio::http
