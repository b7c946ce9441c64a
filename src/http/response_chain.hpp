#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <exception>
#include <span>
#include <string>
#include <string_view>

#include "http/client.hpp"
#include "http/head.hpp"

namespace harvio::http {

// What one transfer learns as it runs; the head is read anew for every
// response of a chain of redirects, so that only the final response is kept.
struct ResponseChain {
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
  bool is_followed_redirect(long status) const;

  bool end_of_head();

  // The response whose head just ended is the one the caller gets.
  bool final_head(long status);

  // libcurl hands over every line of every head of the chain, and after the
  // final head the lines of a chunked body's trailer: the caller sees the
  // final head once, and nothing after it.
  bool header_line(std::string_view line);

  // A head begins at a status line after the head before it has ended, or
  // at one for which libcurl reports another code; any other line, one that
  // begins with "HTTP/" included, belongs to the head it is in.
  bool starts_head(std::string_view line) const;

  long response_code() const;

  bool body_bytes(std::span<const char> bytes);

  bool keep_in_body(std::span<const char> bytes);

  bool progress();
};

// libcurl's callbacks, each given the ResponseChain as its user data; an
// exception thrown by a caller's callback is kept in `error` and stops the
// transfer.
size_t on_header_line(char* data, size_t size, size_t count, void* user);
size_t on_body_bytes(char* data, size_t size, size_t count, void* user);
int on_progress_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t);

}  // namespace harvio::http
