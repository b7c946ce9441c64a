/*
 * Sends HTTP requests through one reusable libcurl easy handle per Client, either buffering the
 * final response (send) or streaming it to caller callbacks (stream_get). Handle::prepare resets
 * the handle, sets the shared options and points the header and body callbacks at a Transfer that
 * lives on the caller's stack for one request. Transfer follows each response of a redirect chain
 * and commits only the final one. A callback that returns false or throws makes the C callback
 * return a value that libcurl treats as an abort. Handle::perform then turns libcurl's code, any
 * parked exception and the stopped flag into a result.
 */
#include "support/http_client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <exception>
#include <mutex>
#include <utility>

namespace harvio::http {

namespace {

// Passed as CURLOPT_MAXREDIRS; once more than ten redirects would be followed, libcurl fails the
// transfer rather than returning the last 3xx.
constexpr long max_redirects = 10;

struct Phrase {
  int status;
  std::string_view text;
};

// Searched linearly by reason_phrase; a status missing from the table yields the placeholder text.
constexpr Phrase phrases[] = {
    {100, "Continue"},
    {101, "Switching Protocols"},
    {102, "Processing"},
    {200, "OK"},
    {201, "Created"},
    {202, "Accepted"},
    {203, "Non-Authoritative Information"},
    {204, "No Content"},
    {205, "Reset Content"},
    {206, "Partial Content"},
    {207, "Multi-Status"},
    {208, "Already Reported"},
    {226, "IM Used"},
    {300, "Multiple Choices"},
    {301, "Moved Permanently"},
    {302, "Found"},
    {303, "See Other"},
    {304, "Not Modified"},
    {305, "Use Proxy"},
    {307, "Temporary Redirect"},
    {308, "Permanent Redirect"},
    {400, "Bad Request"},
    {401, "Unauthorized"},
    {402, "Payment Required"},
    {403, "Forbidden"},
    {404, "Not Found"},
    {405, "Method Not Allowed"},
    {406, "Not Acceptable"},
    {407, "Proxy Authentication Required"},
    {408, "Request Timeout"},
    {409, "Conflict"},
    {410, "Gone"},
    {411, "Length Required"},
    {412, "Precondition Failed"},
    {413, "Payload Too Large"},
    {414, "URI Too Long"},
    {415, "Unsupported Media Type"},
    {416, "Range Not Satisfiable"},
    {417, "Expectation Failed"},
    {418, "I'm a teapot"},
    {421, "Misdirected Request"},
    {422, "Unprocessable Entity"},
    {423, "Locked"},
    {424, "Failed Dependency"},
    {426, "Upgrade Required"},
    {428, "Precondition Required"},
    {429, "Too Many Requests"},
    {431, "Request Header Fields Too Large"},
    {451, "Unavailable For Legal Reasons"},
    {500, "Internal Server Error"},
    {501, "Not Implemented"},
    {502, "Bad Gateway"},
    {503, "Service Unavailable"},
    {504, "Gateway Timeout"},
    {505, "HTTP Version Not Supported"},
    {506, "Variant Also Negotiates"},
    {507, "Insufficient Storage"},
    {508, "Loop Detected"},
    {510, "Not Extended"},
    {511, "Network Authentication Required"},
};

// curl_global_init must run before any easy handle is created and is not itself thread-safe, so
// every Handle constructor goes through this once flag.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Header names are matched by prefix using the locale tolower; for example "content-type: x"
// matches "Content-Type:".
bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size())
    return false;
  return std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// Trailing CR and LF are stripped as well as blanks, because the header callback receives each
// line with its line ending.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
    text.remove_prefix(1);
  while (!text.empty() &&
         (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
    text.remove_suffix(1);
  return text;
}

// Accepts only a whole unsigned decimal: "42" gives 42, while "", "-1" or a value past uint64
// (from_chars reports out of range) give nullopt.
std::optional<std::uint64_t> parse_length(std::string_view text) {
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty())
    return std::nullopt;
  return value;
}

// Removes every occurrence of `secret` from `text`.
void erase_all(std::string& text, std::string_view secret) {
  // An empty secret would match at every position and the loop would never end, so it returns at
  // once.
  if (secret.empty())
    return;
  // Each search resumes at the point where the last match was removed, not at the start of the
  // text.
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "");
}

// Lets a unique_ptr own a curl_slist, so the header list is freed on every return path, including
// the early failures.
struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What one transfer learns as it runs; reset for every response of a chain
// of redirects, so that only the final response is kept.
struct Transfer {
  // The running handle, needed to ask libcurl for the status code when a head ends.
  CURL* easy = nullptr;
  // The callbacks are borrowed by pointer from stream_get's arguments and are null in send; empty
  // std::function objects are skipped as well.
  const HeadCallback* on_head = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  const ProgressCallback* on_progress = nullptr;
  std::string* body = nullptr;  // buffered requests collect the final body here

  // location_seen and head belong to one response and are cleared by start_response; head_final
  // and stopped hold for the whole chain.
  bool location_seen = false;
  bool head_final = false;
  bool stopped = false;
  // An exception thrown inside a callback is parked here because it must not unwind through
  // libcurl's C frames; perform turns it into failure text.
  std::exception_ptr error;
  StreamHead head;

  void start_response() {
    location_seen = false;
    head = StreamHead{};
  }

  // Whether the response whose head just ended is one that libcurl follows
  // (past the redirect limit libcurl fails the transfer instead).
  bool is_followed_redirect(long status) const {
    // A 3xx without a non-empty Location is treated as the final answer, since libcurl has no
    // target to follow.
    return status >= 300 && status < 400 && location_seen;
  }

  bool end_of_head() {
    long status = 0;
    // When the blank line arrives, libcurl's response code is the status of the head being read,
    // so it is queried at this point.
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status < 200)
      return true;  // an interim answer such as 100 Continue
    if (is_followed_redirect(status))
      return true;
    return final_head(status);
  }

  // The response whose head just ended is the one the caller gets.
  bool final_head(long status) {
    // Any buffered body is cleared, so that only bytes arriving after this final head are
    // returned.
    head.status = static_cast<int>(status);
    head.reason = std::string(reason_phrase(head.status));
    head_final = true;
    if (body != nullptr)
      body->clear();
    // A false from on_head marks the transfer stopped. The header callback then returns 0, and
    // libcurl ends the transfer with CURLE_WRITE_ERROR.
    if (on_head != nullptr && *on_head && !(*on_head)(head)) {
      stopped = true;
      return false;
    }
    return true;
  }

  bool header_line(std::string_view line) {
    // A status line opens a new response, so the fields of a redirect's head are not carried into
    // the next one.
    if (starts_with_nocase(line, "HTTP/")) {
      start_response();
      return true;
    }
    if (trim(line).empty())
      return end_of_head();
    // The substr offsets are the lengths of the matched prefixes, for example 9 for "Location:"
    // and 15 for "Content-Length:".
    if (starts_with_nocase(line, "Location:")) {
      location_seen = !trim(line.substr(9)).empty();
    } else if (starts_with_nocase(line, "Content-Type:")) {
      head.content_type = std::string(trim(line.substr(13)));
    } else if (starts_with_nocase(line, "Content-Length:")) {
      // A missing or malformed Content-Length leaves nullopt rather than zero.
      head.content_length = parse_length(trim(line.substr(15)));
    } else if (starts_with_nocase(line, "Content-Range:")) {
      head.content_range = std::string(trim(line.substr(14)));
    }
    return true;
  }

  bool body_bytes(std::span<const char> bytes) {
    // Before head_final, every byte belongs to an interim or redirected response and is dropped.
    if (!head_final)
      return true;  // the body of a redirect that is being followed
    if (body != nullptr)
      body->append(bytes.data(), bytes.size());
    // The same bytes may be buffered (send) and also handed to on_chunk (stream_get); either of
    // the two may be absent.
    if (on_chunk != nullptr && *on_chunk && !(*on_chunk)(bytes)) {
      stopped = true;
      return false;
    }
    return true;
  }

  bool progress() {
    if (on_progress != nullptr && *on_progress && !(*on_progress)()) {
      stopped = true;
      return false;
    }
    return true;
  }
};

// libcurl passes size*count bytes, and any other return value aborts the transfer, so 0 is
// returned on a stop or an exception.
size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    if (!transfer->header_line(std::string_view(data, size * count)))
      return 0;
  } catch (...) {
    transfer->error = std::current_exception();
    return 0;
  }
  return size * count;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    if (!transfer->body_bytes(std::span<const char>(data, size * count)))
      return 0;
  } catch (...) {
    transfer->error = std::current_exception();
    return 0;
  }
  return size * count;
}

// Installed only when a progress callback exists; a non-zero return makes libcurl abort with
// CURLE_ABORTED_BY_CALLBACK.
int on_progress_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    return transfer->progress() ? 0 : 1;
  } catch (...) {
    transfer->error = std::current_exception();
    return 1;
  }
}

// Rethrows the parked exception only to read its what() text, with a plain message for types not
// derived from std::exception.
std::string exception_text(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return std::string("callback failed: ") + e.what();
  } catch (...) {
    return "callback failed";
  }
}

}  // namespace

std::string_view reason_phrase(int status) {
  for (const auto& phrase : phrases) {
    if (phrase.status == status)
      return phrase.text;
  }
  return "<unknown status code>";
}

// Owns one easy handle for the client's lifetime, plus the buffer into which libcurl writes its
// detailed error message.
struct Client::Handle {
  CURL* easy = nullptr;
  std::array<char, CURL_ERROR_SIZE> error_text{};

  Handle() {
    init_curl_once();
    // curl_easy_init may return null, and send and stream_get check for that before any use.
    easy = curl_easy_init();
  }
  ~Handle() {
    if (easy != nullptr)
      curl_easy_cleanup(easy);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // Options shared by every request. curl_easy_reset keeps the connection
  // cache, so later requests of this client reuse the connection.
  void prepare(const std::string& url, const Timeouts& timeouts, Transfer& transfer) {
    // The reset drops options left by the previous request, such as POST or the progress callback,
    // so every request starts from the same base.
    curl_easy_reset(easy);
    error_text.fill('\0');
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());
    // NOSIGNAL keeps libcurl from using signals for its timeouts, which matters when requests run
    // on threads other than the main one.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, max_redirects);
    // The protocol lists restrict both the first request and every redirect target to http and
    // https.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    // Keeps a proxy's CONNECT response away from the header callback, so it is not taken for the
    // first response.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    // A zero timeout leaves libcurl's default in place. The low-speed abort is set only when both
    // a byte rate and a duration are given.
    if (timeouts.connect.count() > 0)
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
    if (timeouts.low_speed_bytes > 0 && timeouts.low_speed_time.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(timeouts.low_speed_bytes));
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(timeouts.low_speed_time.count()));
    }
    // The callbacks receive the Transfer's address, so the Transfer must outlive perform.
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  }

  // Runs the prepared transfer; answers whether a callback stopped it.
  Result<bool> perform(const std::string& url, Transfer& transfer) {
    // The parked exception is checked first because a callback failure also surfaces as a write or
    // abort error code.
    CURLcode code = curl_easy_perform(easy);
    if (transfer.error)
      return fail(exception_text(transfer.error));
    // With CURLE_OK but no final head, as for a 302 that libcurl did not follow, the last status
    // is committed now. A false from on_head at this point counts as stopped.
    if (code == CURLE_OK && !transfer.head_final) {
      // A 3xx with a Location that libcurl chose not to follow: it is the
      // final answer after all (its body was not kept).
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (!transfer.final_head(status))
        return true;
    }
    if (code == CURLE_OK)
      return false;
    // These two codes become a normal stopped result only when a callback asked for the stop;
    // otherwise they are failures.
    if (transfer.stopped && (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK))
      return true;
    return fail(failure_text(code, url));
  }

  std::string failure_text(CURLcode code, const std::string& url) const {
    // The detailed error buffer is preferred. When libcurl wrote nothing into it, the generic text
    // for the code is used.
    std::string text(error_text.data());
    if (text.empty())
      text = curl_easy_strerror(code);
    // libcurl's texts name hosts, never a full address; make sure no query
    // (where download addresses carry the access token) can slip through.
    erase_all(text, url);
    if (auto query = url.find('?'); query != std::string::npos)
      erase_all(text, std::string_view(url).substr(query + 1));
    return text;
  }
};

// The Handle sits behind a unique_ptr so that the client can be moved. A moved-from client has a
// null handle_, which send and stream_get reject.
Client::Client() : handle_(std::make_unique<Handle>()) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

Result<Response> Client::send(const Request& request) {
  if (!handle_ || handle_->easy == nullptr)
    return fail("failed to initialise the HTTP client");
  // body and transfer live in this stack frame, which satisfies the address requirement set up in
  // prepare.
  std::string body;
  Transfer transfer;
  transfer.body = &body;
  handle_->prepare(request.url, request.timeouts, transfer);

  Slist headers;
  for (const auto& header : request.headers) {
    std::string line = header.name + ": " + header.value;
    // curl_slist_append returns the list head, which still contains the old nodes; releasing first
    // stops reset from freeing them. On null, the old list stays owned and is freed on return.
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr)
      return fail("out of memory");
    static_cast<void>(headers.release());
    headers.reset(grown);
  }
  // CURLOPT_POSTFIELDS does not copy the text, so form_body must stay alive until perform returns;
  // the request is held by reference for that whole time.
  if (request.method == Method::post) {
    curl_easy_setopt(handle_->easy, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_->easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.form_body.size()));
    curl_easy_setopt(handle_->easy, CURLOPT_POSTFIELDS, request.form_body.c_str());
  }
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, headers.get());

  auto outcome = handle_->perform(request.url, transfer);
  // The header list is detached before headers frees it at scope end, so the handle is left
  // holding no pointer to it.
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, nullptr);
  // A failure after the final head still yields a response, with body_complete false and whatever
  // body arrived; only a failure before any final head is an error.
  if (!outcome && !transfer.head_final)
    return fail(std::move(outcome.error()));
  Response response;
  response.body_complete = outcome.has_value();
  response.status = transfer.head.status;
  response.reason = std::move(transfer.head.reason);
  response.content_type = std::move(transfer.head.content_type);
  response.content_length = transfer.head.content_length;
  response.body = std::move(body);
  return response;
}

Result<StreamEnd> Client::stream_get(const StreamRequest& request, const HeadCallback& on_head,
                                     const ChunkCallback& on_chunk,
                                     const ProgressCallback& on_progress) {
  if (!handle_ || handle_->easy == nullptr)
    return fail("failed to initialise the HTTP client");
  Transfer transfer;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  transfer.on_progress = &on_progress;
  handle_->prepare(request.url, request.timeouts, transfer);
  // Progress ticks are switched on only for a non-empty callback, since after the reset NOPROGRESS
  // is set again.
  if (on_progress) {
    curl_easy_setopt(handle_->easy, CURLOPT_XFERINFOFUNCTION, on_progress_tick);
    curl_easy_setopt(handle_->easy, CURLOPT_XFERINFODATA, &transfer);
    curl_easy_setopt(handle_->easy, CURLOPT_NOPROGRESS, 0L);
  }

  Slist headers;
  if (request.extra_header) {
    std::string line = request.extra_header->name + ": " + request.extra_header->value;
    headers.reset(curl_slist_append(nullptr, line.c_str()));
    if (!headers)
      return fail("out of memory");
  }
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, headers.get());

  auto outcome = handle_->perform(request.url, transfer);
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, nullptr);
  // Unlike send, any failure is returned as an error even when the head was already delivered; a
  // stop asked for by a callback becomes StreamEnd::stopped.
  if (!outcome)
    return fail(std::move(outcome.error()));
  return *outcome ? StreamEnd::stopped : StreamEnd::finished;
}

}  // namespace harvio::http
