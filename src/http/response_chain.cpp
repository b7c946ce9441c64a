/*
 * Follows one libcurl transfer through the heads and bodies of its redirect chain and keeps only
 * the final response. libcurl's header, write and progress callbacks cast their user data to a
 * ResponseChain and forward to header_line, body_bytes and progress. header_line starts a fresh
 * HeadReader at each status line; when a head ends, end_of_head passes over interim and followed
 * redirect heads and hands the final one to final_head. A false answer or a caught exception makes
 * the callback return the value that stops libcurl.
 */
#include "http/response_chain.hpp"

#include "http/reason_phrase.hpp"
#include "support/ascii.hpp"

namespace harvio::http {

bool ResponseChain::is_followed_redirect(long status) const {
  return status >= 300 && status < 400 && reader.fields().location &&
         !reader.fields().location->empty();
}

bool ResponseChain::end_of_head() {
  const long status = response_code();
  if (status < 200)
    return true;  // an interim answer such as 100 Continue
  if (is_followed_redirect(status)) {
    // libcurl would refuse it too (its redirect protocols), but with a
    // text of its own.
    downgrade_refused = https_only && starts_with_ignoring_case(*reader.fields().location, "http:");
    // Returning false stops the transfer; downgrade_refused records that the refused redirect was
    // the reason.
    return !downgrade_refused;
  }
  return final_head(status);
}

bool ResponseChain::final_head(long status) {
  const auto& fields = reader.fields();
  head.status = static_cast<int>(status);
  head.reason = std::string(reason_phrase(head.status));
  head.content_length = fields.content_length;
  head.content_type = fields.content_type;
  head.content_range = fields.content_range;
  head_final = true;
  // The buffered body starts empty once the final head arrives.
  if (body != nullptr)
    body->clear();
  if (on_head != nullptr && *on_head && !(*on_head)(head)) {
    stopped = true;
    return false;
  }
  return true;
}

bool ResponseChain::header_line(std::string_view line) {
  // After the final head every line, a chunked trailer's included, is accepted and ignored.
  if (head_final)
    return true;
  if (starts_head(line)) {
    reader = HeadReader{};
    head_open = true;
    // The code reported now is kept, so that a later line shaped like a status line with the same
    // code stays inside this head.
    head_status = response_code();
    return true;
  }
  // Lines outside any open head are ignored; a line that does not end the head only feeds the
  // reader.
  if (!head_open || !reader.add(line))
    return true;
  head_open = false;
  return end_of_head();
}

bool ResponseChain::starts_head(std::string_view line) const {
  return is_status_line(line) && (!head_open || response_code() != head_status);
}

long ResponseChain::response_code() const {
  long status = 0;
  // status stays 0 when libcurl reports no code.
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  return status;
}

bool ResponseChain::body_bytes(std::span<const char> bytes) {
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

bool ResponseChain::keep_in_body(std::span<const char> bytes) {
  // Comparing with the room left rather than adding sizes cannot overflow, since body never grows
  // past body_limit: with a limit of 10 and 8 bytes held, 3 more bytes exceed the 2 left.
  if (bytes.size() > body_limit - body->size()) {
    body_too_large = true;
    std::string().swap(*body);  // give the memory back, not only the length
    return false;
  }
  body->append(bytes.data(), bytes.size());
  return true;
}

bool ResponseChain::progress() {
  if (on_progress != nullptr && *on_progress && !(*on_progress)()) {
    stopped = true;
    return false;
  }
  return true;
}

size_t on_header_line(char* data, size_t size, size_t count, void* user) {
  auto* chain = static_cast<ResponseChain*>(user);
  try {
    // Answering 0 instead of the bytes given makes libcurl stop the transfer.
    if (!chain->header_line(std::string_view(data, size * count)))
      return 0;
  } catch (...) {
    // The exception is kept instead of unwinding through libcurl's C frames.
    chain->error = std::current_exception();
    return 0;
  }
  return size * count;
}

size_t on_body_bytes(char* data, size_t size, size_t count, void* user) {
  auto* chain = static_cast<ResponseChain*>(user);
  try {
    if (!chain->body_bytes(std::span<const char>(data, size * count)))
      return 0;
  } catch (...) {
    chain->error = std::current_exception();
    return 0;
  }
  return size * count;
}

// A non-zero answer stops the transfer; libcurl's byte counts are not used.
int on_progress_tick(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* chain = static_cast<ResponseChain*>(user);
  try {
    return chain->progress() ? 0 : 1;
  } catch (...) {
    chain->error = std::current_exception();
    return 1;
  }
}

}  // namespace harvio::http
