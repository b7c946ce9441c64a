#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/json.hpp"
#include "support/result.hpp"
#include "zoom/endpoints.hpp"

namespace harvio::testing {

// A canned answer: status, body and content type.
struct CannedAnswer {
  int status = 500;
  std::string body;
  std::string content_type = "application/json";
};

// How a file is served at its path.
struct FileSpec {
  enum class Kind {
    file,      // the content, honouring "Range: bytes=N-" (206) unless ignore_range
    redirect,  // 302 to redirect_to (a path of this server or a full address)
    canned,    // the canned answer, e.g. 404, or 200 with an HTML page
  };
  Kind kind = Kind::file;
  std::string content;
  std::string content_type = "video/mp4";
  bool ignore_range = false;  // answer 200 with the whole file even for a Range request
  bool send_length = true;    // false: no Content-Length (the body ends when the connection does)
  std::string redirect_to;
  CannedAnswer canned;
  // When set, the query must carry access_token with this value, else 401.
  std::optional<std::string> access_token;
  // Pace: the body goes out in pieces of chunk_size bytes with delay between them.
  std::size_t chunk_size = 64 * 1024;
  std::chrono::milliseconds delay{0};
  // The answer's head waits this long (cut short when the server stops).
  std::chrono::milliseconds head_delay{0};
  // When set, the connection is cut after this many bytes of the body; cuts
  // limits how many answers are cut (none: every answer).
  std::optional<std::size_t> cut_after;
  std::optional<int> cuts;
  // A Range request is answered with a 206 from this offset, whatever it asked.
  std::optional<std::size_t> range_start;
  // Replaces the value of a 206's Content-Range header; an empty text sends none.
  std::optional<std::string> content_range;
  // The body (chunked, no length) repeats the content and does not end (the
  // connection is dropped after 16 MiB).
  bool endless = false;

  static FileSpec bytes(std::string content);
  static FileSpec redirect(std::string to);
  static FileSpec answer(int status, std::string body, std::string content_type);
  static FileSpec html_page();
};

// Content of a generated file: byte i is the character ('a' + i % 26).
std::string generated_content(std::size_t size);

// A listing request that fails, and how.
struct ListingFailure {
  enum class Kind {
    status,         // answer with `answer`
    not_json,       // 200 with a body that is not JSON
    missing_field,  // 200 with a page whose meetings lack "topic"
  };
  std::optional<std::string> from;  // the window it hits (its `from`); none: every window
  std::optional<int> page;          // 0-based page of that window; none: every page
  Kind kind = Kind::status;
  CannedAnswer answer;
};

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string query;                                // raw, without "?"
  std::multimap<std::string, std::string> params;   // decoded query (and form body)
  std::multimap<std::string, std::string> headers;  // names as received
  std::string body;
  int remote_port = 0;  // tells connections apart

  std::string header(std::string_view name) const;  // first value, case-insensitive; "" if none
  std::string param(std::string_view name) const;   // first value; "" if none
  bool has_header(std::string_view name) const;
};

// A Zoom stand-in on 127.0.0.1 with a port chosen by the system. It serves
// /oauth/authorize, /oauth/token, /v2/users/me/recordings and files at any
// other path. Every setter may be called while it runs; requests are answered
// on the server's own threads.
class FakeZoomServer {
 public:
  // Listens at once; check listening() (a test fails when it is false).
  FakeZoomServer();
  ~FakeZoomServer();
  FakeZoomServer(const FakeZoomServer&) = delete;
  FakeZoomServer& operator=(const FakeZoomServer&) = delete;

  bool listening() const;
  int port() const;
  std::string base_url() const;  // "http://127.0.0.1:N"
  zoom::Endpoints endpoints() const;

  // The account from its JSON description (see docs/zoom.md). "{base}" in any
  // string of a meeting stands for base_url().
  Status load_account(const json::Value& account);

  // OAuth application and tokens.
  void set_client(std::string client_id, std::string client_secret);
  void set_expires_in(std::int64_t seconds);
  // /oauth/authorize then redirects with error (and error_description when given).
  void set_authorize_error(std::string error, std::optional<std::string> description);
  // A single-use code; when redirect_uri is given, the exchange must send it.
  void add_code(std::string code, std::optional<std::string> redirect_uri = std::nullopt);
  void add_access_token(std::string token);
  void add_refresh_token(std::string token);
  // Every token request gets this answer while set.
  void set_token_failure(std::optional<CannedAnswer> answer);
  // The tokens handed out last (empty before the first).
  std::string last_access_token() const;
  std::string last_refresh_token() const;

  // Listing.
  void set_page_size(std::size_t meetings_per_page);
  void add_meeting(json::Value meeting);
  void add_listing_failure(ListingFailure failure);

  // Files.
  void add_file(std::string path, FileSpec file_spec);
  std::string url_of(std::string_view path) const;

  // What arrived, in order of arrival.
  std::vector<RecordedRequest> requests() const;
  std::vector<RecordedRequest> requests_to(std::string_view path) const;
  void clear_requests();
  // File transfers under way now, and the most seen at one time.
  int transfers_now() const;
  int most_transfers_at_once() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace harvio::testing
