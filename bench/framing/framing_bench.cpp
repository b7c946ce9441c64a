// The OAuth listener's request framing when a request trickles in one byte
// per read: the seconds that finding its end takes, read anew at every read
// (whole_request_length) and read on from the read before (RequestFraming,
// what the listener's watcher does).

#include <fmt/format.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "listener/framing.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using Framer = std::function<std::optional<std::size_t>(std::string_view)>;

// A head of about 32 KiB of five-byte header lines with `framing_line`.
std::string long_head(std::string_view framing_line) {
  std::string head = fmt::format("POST /cb HTTP/1.1\r\n{}\r\n", framing_line);
  while (head.size() < 32 * 1024)
    head += "a:b\r\n";
  return head + "\r\n";
}

std::string tiny_chunks(std::size_t bytes) {
  std::string body;
  while (body.size() < bytes)
    body += "1\r\nx\r\n";
  return body + "0\r\n\r\n";
}

// Hands `request` over one byte per read after its head; the seconds taken.
double trickle(const std::string& head, const std::string& body, const Framer& framer) {
  std::string received = head;
  std::optional<std::size_t> framed = framer(received);
  const auto start = Clock::now();
  for (char c : body) {
    received += c;
    framed = framer(received);
  }
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (framed != received.size())
    fmt::print("  (framed {} of {} bytes)\n", framed.value_or(0), received.size());
  return seconds;
}

void report(std::string_view name, const std::string& head, const std::string& body) {
  const double anew = trickle(head, body, harvio::listener::whole_request_length);
  harvio::listener::RequestFraming framing;
  const double on = trickle(
      head, body, [&framing](std::string_view received) { return framing.whole_length(received); });
  fmt::print("{:<44} read anew {:8.3f} s   read on {:8.4f} s\n", name, anew, on);
}

}  // namespace

int main() {
  report("32 KiB head, 32 KiB Content-Length body", long_head("Content-Length: 32768"),
         std::string(32 * 1024, 'x'));
  report("32 KiB head, 32 KiB of 1-byte chunks", long_head("Transfer-Encoding: chunked"),
         tiny_chunks(32 * 1024));
  return 0;
}
