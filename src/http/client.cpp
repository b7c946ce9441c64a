#include "http/client.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <exception>
#include <iterator>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http/head.hpp"

namespace harvio::http {

namespace {

constexpr long max_redirects = 10;
// libcurl's default of 16 KiB costs about twice the CPU time per byte of a
// large body (see the design note).
constexpr long receive_buffer_bytes = 256 * 1024;
// Idle handles kept for reuse, each with its own cache of open connections.
constexpr std::size_t max_idle_handles = 16;

struct Phrase {
  int status;
  std::string_view text;
};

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

bool starts_with_nocase(std::string_view line, std::string_view prefix) {
  if (line.size() < prefix.size())
    return false;
  return std::equal(prefix.begin(), prefix.end(), line.begin(), [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) ==
           std::tolower(static_cast<unsigned char>(b));
  });
}

// Removes every occurrence of `secret` from `text`.
void erase_all(std::string& text, std::string_view secret) {
  if (secret.empty())
    return;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "");
}

std::string lower_case(std::string_view text) {
  std::string lowered(text);
  for (auto& c : lowered)
    c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lowered;
}

// "scheme://host:port" of an address, in lower case: the key under which an
// idle handle waits for its next client.
std::string origin_of(std::string_view url) {
  auto scheme_end = url.find("://");
  if (scheme_end == std::string_view::npos)
    return lower_case(url);
  auto end = url.find_first_of("/?#", scheme_end + 3);
  return lower_case(url.substr(0, end));
}

// Easy handles that no client holds, with the connections they keep open.
// libcurl does not support one connection cache shared by threads that run
// transfers at once, so connections are shared by handing whole handles from
// client to client: a handle is used by one client at a time, on whatever
// thread that client runs. The DNS cache and the TLS sessions are shared by
// every pooled handle through one share object, which libcurl supports
// across threads with the lock callbacks below.
class HandlePool {
 public:
  // Never destroyed: a transfer may still run on some thread while the
  // process exits.
  static HandlePool& instance() {
    static auto* pool = new HandlePool;
    return *pool;
  }

  // An idle handle whose last request went to `origin`, else a new one;
  // null when libcurl cannot make one.
  CURL* acquire(std::string_view origin) {
    {
      std::lock_guard lock(mutex_);
      auto match = std::find_if(idle_.rbegin(), idle_.rend(),
                                [&](const Idle& idle) { return idle.origin == origin; });
      if (match != idle_.rend()) {
        CURL* easy = match->easy;
        idle_.erase(std::next(match).base());
        return easy;
      }
    }
    CURL* easy = curl_easy_init();
    if (easy != nullptr)
      curl_easy_setopt(easy, CURLOPT_SHARE, share_);
    return easy;
  }

  void release(CURL* easy, std::string origin) {
    CURL* evicted = nullptr;
    {
      std::lock_guard lock(mutex_);
      idle_.push_back({easy, std::move(origin)});
      if (idle_.size() > max_idle_handles) {
        evicted = idle_.front().easy;
        idle_.erase(idle_.begin());
      }
    }
    if (evicted != nullptr)
      curl_easy_cleanup(evicted);
  }

  void close_idle() {
    std::vector<Idle> closing;
    {
      std::lock_guard lock(mutex_);
      closing.swap(idle_);
    }
    for (auto& idle : closing)
      curl_easy_cleanup(idle.easy);
  }

 private:
  struct Idle {
    CURL* easy;
    std::string origin;
  };

  HandlePool() {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    share_ = curl_share_init();
    if (share_ == nullptr)
      return;
    curl_share_setopt(share_, CURLSHOPT_LOCKFUNC, lock_data);
    curl_share_setopt(share_, CURLSHOPT_UNLOCKFUNC, unlock_data);
    curl_share_setopt(share_, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share_, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }

  static void lock_data(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<HandlePool*>(user)->lock_of(data).lock();
  }
  static void unlock_data(CURL*, curl_lock_data data, void* user) {
    static_cast<HandlePool*>(user)->lock_of(data).unlock();
  }
  std::mutex& lock_of(curl_lock_data data) {
    auto index = static_cast<std::size_t>(data);
    return data_locks_[index < data_locks_.size() ? index : 0];
  }

  CURLSH* share_ = nullptr;
  std::array<std::mutex, CURL_LOCK_DATA_LAST> data_locks_;
  std::mutex mutex_;
  std::vector<Idle> idle_;
};

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

// What one transfer learns as it runs; the head is read anew for every
// response of a chain of redirects, so that only the final response is kept.
struct Transfer {
  CURL* easy = nullptr;
  const HeadCallback* on_head = nullptr;
  const ChunkCallback* on_chunk = nullptr;
  const ProgressCallback* on_progress = nullptr;
  std::string* body = nullptr;  // buffered requests collect the final body here
  std::size_t body_limit = 0;   // the most `body` may hold
  bool https_only = false;      // the request started on https

  bool head_final = false;
  bool stopped = false;
  bool body_too_large = false;
  bool downgrade_refused = false;
  std::exception_ptr error;
  HeadReader reader;
  bool head_open = false;  // a status line came and its head has not ended
  long head_status = 0;    // the code libcurl reported at that status line
  StreamHead head;

  // Whether the response whose head just ended is one that libcurl follows
  // (past the redirect limit libcurl fails the transfer instead).
  bool is_followed_redirect(long status) const {
    return status >= 300 && status < 400 && reader.fields().location &&
           !reader.fields().location->empty();
  }

  bool end_of_head() {
    const long status = response_code();
    if (status < 200)
      return true;  // an interim answer such as 100 Continue
    if (is_followed_redirect(status)) {
      // libcurl would refuse it too (its redirect protocols), but with a
      // text of its own.
      downgrade_refused = https_only && starts_with_nocase(*reader.fields().location, "http:");
      return !downgrade_refused;
    }
    return final_head(status);
  }

  // The response whose head just ended is the one the caller gets.
  bool final_head(long status) {
    const auto& fields = reader.fields();
    head.status = static_cast<int>(status);
    head.reason = std::string(reason_phrase(head.status));
    head.content_length = fields.content_length;
    head.content_type = fields.content_type;
    head.content_range = fields.content_range;
    head_final = true;
    if (body != nullptr)
      body->clear();
    if (on_head != nullptr && *on_head && !(*on_head)(head)) {
      stopped = true;
      return false;
    }
    return true;
  }

  // libcurl hands over every line of every head of the chain, and after the
  // final head the lines of a chunked body's trailer: the caller sees the
  // final head once, and nothing after it.
  bool header_line(std::string_view line) {
    if (head_final)
      return true;
    if (starts_head(line)) {
      reader = HeadReader{};
      head_open = true;
      head_status = response_code();
      return true;
    }
    if (!head_open || !reader.add(line))
      return true;
    head_open = false;
    return end_of_head();
  }

  // A head begins at a status line after the head before it has ended, or
  // at one for which libcurl reports another code; any other line, one that
  // begins with "HTTP/" included, belongs to the head it is in.
  bool starts_head(std::string_view line) const {
    return is_status_line(line) && (!head_open || response_code() != head_status);
  }

  long response_code() const {
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    return status;
  }

  bool body_bytes(std::span<const char> bytes) {
    if (!head_final)
      return true;  // the body of a redirect that is being followed
    if (body != nullptr && !keep_in_body(bytes))
      return false;
    if (on_chunk != nullptr && *on_chunk && !(*on_chunk)(bytes)) {
      stopped = true;
      return false;
    }
    return true;
  }

  bool keep_in_body(std::span<const char> bytes) {
    if (bytes.size() > body_limit - body->size()) {
      body_too_large = true;
      std::string().swap(*body);  // give the memory back, not only the length
      return false;
    }
    body->append(bytes.data(), bytes.size());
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

int on_progress_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  try {
    return transfer->progress() ? 0 : 1;
  } catch (...) {
    transfer->error = std::current_exception();
    return 1;
  }
}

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

struct Client::Handle {
  ClientOptions options;
  CURL* easy = nullptr;
  std::string origin;  // of the last request: the pool's key for this handle
  std::array<char, CURL_ERROR_SIZE> error_text{};

  explicit Handle(ClientOptions client_options) : options(std::move(client_options)) {}
  ~Handle() {
    if (easy == nullptr)
      return;
    curl_easy_reset(easy);  // no option may point into this client any more
    if (shares_connections())
      HandlePool::instance().release(easy, std::move(origin));
    else
      curl_easy_cleanup(easy);
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;

  // A client that trusts other certificates keeps its connections apart.
  bool shares_connections() const { return options.ca_file.empty(); }

  // The client takes its handle at its first request, so that it gets one
  // that holds a connection to that request's host when the pool has one.
  bool ready_for(const std::string& url) {
    origin = origin_of(url);
    if (easy != nullptr)
      return true;
    auto& pool = HandlePool::instance();  // also sets libcurl up
    easy = shares_connections() ? pool.acquire(origin) : curl_easy_init();
    return easy != nullptr;
  }

  // Options shared by every request. curl_easy_reset keeps the connection
  // cache, so later requests reuse the connection.
  void prepare(const std::string& url, const Timeouts& timeouts, Transfer& transfer) {
    curl_easy_reset(easy);
    error_text.fill('\0');
    transfer.https_only = starts_with_nocase(url, "https:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR,
                     transfer.https_only ? "https" : "http,https");
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    if (!options.ca_file.empty())
      curl_easy_setopt(easy, CURLOPT_CAINFO, options.ca_file.c_str());
    if (timeouts.connect.count() > 0)
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, static_cast<long>(timeouts.connect.count()));
    if (timeouts.low_speed_bytes > 0 && timeouts.low_speed_time.count() > 0) {
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(timeouts.low_speed_bytes));
      curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME,
                       static_cast<long>(timeouts.low_speed_time.count()));
    }
    if (timeouts.total.count() > 0)
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(timeouts.total.count()));
    transfer.easy = easy;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
  }

  // Runs the prepared transfer to its end or to a callback's stop.
  Result<StreamEnd> perform(const std::string& url, Transfer& transfer) {
    CURLcode code = curl_easy_perform(easy);
    if (transfer.error)
      return fail(exception_text(transfer.error));
    if (transfer.downgrade_refused)
      return fail("Redirect from https to http refused");
    if (transfer.body_too_large)
      return fail("the answer is larger than " + std::to_string(options.max_buffered_body) +
                  " bytes");
    if (code == CURLE_OK && !transfer.head_final) {
      // A 3xx with a Location that libcurl chose not to follow: it is the
      // final answer after all (its body was not kept).
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (!transfer.final_head(status))
        return StreamEnd::stopped;
    }
    if (code == CURLE_OK)
      return StreamEnd::finished;
    if (transfer.stopped && (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK))
      return StreamEnd::stopped;
    return fail(failure_text(code, url));
  }

  std::string failure_text(CURLcode code, const std::string& url) const {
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

void close_idle_connections() {
  HandlePool::instance().close_idle();
}

Client::Client() : Client(ClientOptions{}) {}
Client::Client(ClientOptions options) : handle_(std::make_unique<Handle>(std::move(options))) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

Result<Response> Client::send(const Request& request) {
  if (!handle_ || !handle_->ready_for(request.url))
    return fail("failed to initialise the HTTP client");
  std::string body;
  Transfer transfer;
  transfer.body = &body;
  transfer.body_limit = handle_->options.max_buffered_body;
  handle_->prepare(request.url, request.timeouts, transfer);

  Slist headers;
  for (const auto& header : request.headers) {
    std::string line = header.name + ": " + header.value;
    curl_slist* grown = curl_slist_append(headers.get(), line.c_str());
    if (grown == nullptr)
      return fail("out of memory");
    static_cast<void>(headers.release());
    headers.reset(grown);
  }
  if (request.method == Method::post) {
    curl_easy_setopt(handle_->easy, CURLOPT_POST, 1L);
    curl_easy_setopt(handle_->easy, CURLOPT_POSTFIELDSIZE_LARGE,
                     static_cast<curl_off_t>(request.form_body.size()));
    curl_easy_setopt(handle_->easy, CURLOPT_POSTFIELDS, request.form_body.c_str());
  }
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, headers.get());

  auto outcome = handle_->perform(request.url, transfer);
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, nullptr);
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
  if (!handle_ || !handle_->ready_for(request.url))
    return fail("failed to initialise the HTTP client");
  Transfer transfer;
  transfer.on_head = &on_head;
  transfer.on_chunk = &on_chunk;
  transfer.on_progress = &on_progress;
  handle_->prepare(request.url, request.timeouts, transfer);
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
  return outcome;
}

}  // namespace harvio::http
