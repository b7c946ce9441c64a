// redact leaves no spelling of a secret in what it answers: between its
// marks, the text read as written, percent-decoded, JSON-unescaped or
// HTML-unescaped holds no secret text at whole written pieces, and the text
// as written or with "\/" read as "/" holds no base64 (padded or bare) of a
// secret given for base64.
// Input: one field a line: the secret text, the secret given for base64, then
// the text, in which byte 0x01 and the byte after it stand for a spelling of
// a secret (the way and its choices taken from that byte).
#include "zoom/redaction.hpp"

#include <fmt/format.h>

#include <string>
#include <vector>

#include "echo_decoding.hpp"
#include "echo_spelling.hpp"
#include "invariant.hpp"
#include "zoom/form.hpp"

namespace {

using harvio::fuzz::Decoded;
using harvio::fuzz::Echo;

constexpr char kSpellingMark = '\x01';
constexpr std::string_view kRedacted = "[redacted]";
// Keeps one input's text short enough for many inputs a second.
constexpr std::size_t kMostTextBytes = 8 * 1024;

std::string with_spellings(std::string_view pattern, std::string_view secret,
                           std::string_view for_base64) {
  std::string text;
  for (std::size_t at = 0; at < pattern.size() && text.size() < kMostTextBytes; ++at) {
    if (pattern[at] != kSpellingMark || at + 1 == pattern.size()) {
      text += pattern[at];
      continue;
    }
    const auto choice = static_cast<std::uint8_t>(pattern[++at]);
    const auto way = static_cast<Echo>(choice % 4);
    harvio::fuzz::Choices choices(choice);
    text += harvio::fuzz::spelled(way == Echo::base64 ? for_base64 : secret, way, choices);
  }
  return text;
}

// The runs of `answer` that redact copied through, between its marks.
std::vector<std::string_view> copied_runs(std::string_view answer) {
  std::vector<std::string_view> runs;
  for (auto mark = answer.find(kRedacted); mark != std::string_view::npos;
       mark = answer.find(kRedacted)) {
    runs.push_back(answer.substr(0, mark));
    answer.remove_prefix(mark + kRedacted.size());
  }
  runs.push_back(answer);
  return runs;
}

void expect_hidden(const Decoded& decoded, std::string_view secret, std::string_view reading,
                   std::string_view run) {
  if (decoded.holds(secret))
    harvio::fuzz::broken(fmt::format("no spelling of a secret survives ({})", reading),
                         fmt::format("secret \"{}\" in \"{}\"", secret, run));
}

void check_run(std::string_view run, std::string_view secret, std::string_view base64) {
  using namespace harvio::fuzz;
  if (!secret.empty()) {
    expect_hidden(as_written(run), secret, "as written", run);
    expect_hidden(percent_decoded(run), secret, "percent-encoded", run);
    expect_hidden(json_unescaped(run), secret, "JSON string", run);
    expect_hidden(html_unescaped(run), secret, "HTML references", run);
  }
  if (!base64.empty()) {
    expect_hidden(as_written(run), base64, "base64", run);
    expect_hidden(solidus_unescaped(run), base64, "base64 with \\/", run);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = harvio::fuzz::fields_of(harvio::fuzz::text_of(data, size), 3);
  const auto secret = fields[0];
  const auto for_base64 = fields[1];
  const auto text = with_spellings(fields[2], secret, for_base64);
  std::string base64 = harvio::zoom::base64_encode(for_base64);
  base64.erase(base64.find_last_not_of('=') + 1);  // the bare form is in the padded one

  const auto answer = harvio::zoom::redact(text, {{secret}, {std::string(for_base64)}});
  for (const auto run : copied_runs(answer))
    check_run(run, secret, base64);
  return 0;
}
