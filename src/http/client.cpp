#include "http/client.hpp"

#include <curl/curl.h>

#include <array>
#include <exception>
#include <string>
#include <utility>

#include "http/handle_pool.hpp"
#include "http/response_chain.hpp"
#include "support/ascii.hpp"

namespace harvio::http {

namespace {

constexpr long max_redirects = 10;
// libcurl's default of 16 KiB costs about twice the CPU time per byte of a
// large body (see the design note).
constexpr long receive_buffer_bytes = 256 * 1024;

// Removes every occurrence of `secret` from `text`.
void erase_all(std::string& text, std::string_view secret) {
  if (secret.empty())
    return;
  for (auto at = text.find(secret); at != std::string::npos; at = text.find(secret, at))
    text.replace(at, secret.size(), "");
}

struct SlistDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using Slist = std::unique_ptr<curl_slist, SlistDeleter>;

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
  void prepare(const std::string& url, const Timeouts& timeouts, ResponseChain& chain) {
    curl_easy_reset(easy);
    error_text.fill('\0');
    chain.https_only = starts_with_ignoring_case(url, "https:");
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error_text.data());
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, receive_buffer_bytes);
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, max_redirects);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, chain.https_only ? "https" : "http,https");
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
    chain.easy = easy;
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header_line);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &chain);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_body_bytes);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &chain);
  }

  // Runs the prepared transfer to its end or to a callback's stop.
  Result<StreamEnd> perform(const std::string& url, ResponseChain& chain) {
    CURLcode code = curl_easy_perform(easy);
    if (chain.error)
      return fail(exception_text(chain.error));
    if (chain.downgrade_refused)
      return fail("Redirect from https to http refused");
    if (chain.body_too_large)
      return fail("the answer is larger than " + std::to_string(options.max_buffered_body) +
                  " bytes");
    if (code == CURLE_OK && !chain.head_final) {
      // A 3xx with a Location that libcurl chose not to follow: it is the
      // final answer after all (its body was not kept).
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      if (!chain.final_head(status))
        return StreamEnd::stopped;
    }
    if (code == CURLE_OK)
      return StreamEnd::finished;
    if (chain.stopped && (code == CURLE_WRITE_ERROR || code == CURLE_ABORTED_BY_CALLBACK))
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
  ResponseChain chain;
  chain.body = &body;
  chain.body_limit = handle_->options.max_buffered_body;
  handle_->prepare(request.url, request.timeouts, chain);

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

  auto outcome = handle_->perform(request.url, chain);
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, nullptr);
  if (!outcome && !chain.head_final)
    return fail(std::move(outcome.error()));
  Response response;
  response.body_complete = outcome.has_value();
  response.status = chain.head.status;
  response.reason = std::move(chain.head.reason);
  response.content_type = std::move(chain.head.content_type);
  response.content_length = chain.head.content_length;
  response.body = std::move(body);
  return response;
}

Result<StreamEnd> Client::stream_get(const StreamRequest& request, const HeadCallback& on_head,
                                     const ChunkCallback& on_chunk,
                                     const ProgressCallback& on_progress) {
  if (!handle_ || !handle_->ready_for(request.url))
    return fail("failed to initialise the HTTP client");
  ResponseChain chain;
  chain.on_head = &on_head;
  chain.on_chunk = &on_chunk;
  chain.on_progress = &on_progress;
  handle_->prepare(request.url, request.timeouts, chain);
  if (on_progress) {
    curl_easy_setopt(handle_->easy, CURLOPT_XFERINFOFUNCTION, on_progress_tick);
    curl_easy_setopt(handle_->easy, CURLOPT_XFERINFODATA, &chain);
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

  auto outcome = handle_->perform(request.url, chain);
  curl_easy_setopt(handle_->easy, CURLOPT_HTTPHEADER, nullptr);
  return outcome;
}

}  // namespace harvio::http
