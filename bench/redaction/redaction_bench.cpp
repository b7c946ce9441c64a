// Redaction figures: seconds and MiB/s of `redact` on texts that a server
// can send, against a 700-character access token, and of `quote_body` on a
// 16 MiB error body. Run with a number of rounds (default 5); the median is
// printed.

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "zoom/redaction.hpp"

namespace {

using Clock = std::chrono::steady_clock;
using harvio::zoom::Secrets;

constexpr std::size_t text_bytes = std::size_t{4} << 20;

// `piece` repeated up to `bytes`.
std::string filled_with(std::string_view piece, std::size_t bytes) {
  std::string text;
  text.reserve(bytes + piece.size());
  while (text.size() < bytes)
    text += piece;
  text.resize(bytes);
  return text;
}

double median_seconds(int rounds, const std::function<std::size_t()>& run) {
  std::vector<double> seconds;
  std::size_t kept = 0;
  for (int i = 0; i < rounds; ++i) {
    const auto start = Clock::now();
    kept += run();
    seconds.push_back(std::chrono::duration<double>(Clock::now() - start).count());
  }
  std::ranges::sort(seconds);
  if (kept == 0)
    std::abort();  // keeps the work from being optimised away
  return seconds[seconds.size() / 2];
}

void report(std::string_view name, std::size_t bytes, double seconds) {
  fmt::print("{:<58} {:>9.4f} s {:>10.1f} MiB/s\n", name, seconds,
             static_cast<double>(bytes) / (1 << 20) / seconds);
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  const std::string token(700, 'a');
  const Secrets secrets{{token}, {}};
  const std::string repeating = filled_with(std::string(699, 'a') + "b", text_bytes);
  const std::string error_body = filled_with(
      R"({"code":124,"message":"Invalid access token.","hint":"a\/b &amp; c %41"},)", text_bytes);

  fmt::print("redact, 700-character token 'a'x700, median of {} rounds\n", rounds);
  report("4 MiB of 'a'x699 'b'", repeating.size(),
         median_seconds(rounds, [&] { return harvio::zoom::redact(repeating, secrets).size(); }));
  report("4 MiB of a JSON error body", error_body.size(),
         median_seconds(rounds, [&] { return harvio::zoom::redact(error_body, secrets).size(); }));
#ifndef HARVIO_BENCH_REDACT_ONLY
  const std::string huge = filled_with(std::string(699, 'a') + "b", std::size_t{16} << 20);
  report("quote_body of 16 MiB of 'a'x699 'b'", huge.size(),
         median_seconds(rounds, [&] { return harvio::zoom::quote_body(huge, secrets).size(); }));
#endif
  return 0;
}
