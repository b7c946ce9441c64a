// The head reader, fed an answer's header lines one at a time as libcurl hands
// them over (each with its line end), ends exactly once: at the first line
// that is empty but for its CR LF or LF, and at no other. What it read stays
// as it was at the end whatever lines follow, and a Transfer-Encoding field
// leaves no Content-Length.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <string_view>
#include <vector>

#include "http/head.hpp"
#include "invariant.hpp"

namespace {

using harvio::fuzz::expect;

// The lines of `text`, each with its line feed; a last piece without one is
// no line yet.
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  for (auto end = text.find('\n'); end != std::string_view::npos; end = text.find('\n')) {
    lines.push_back(text.substr(0, end + 1));
    text.remove_prefix(end + 1);
  }
  return lines;
}

bool is_empty_line(std::string_view line) {
  return line == "\n" || line == "\r\n";
}

bool names_transfer_encoding(std::string_view line) {
  constexpr std::string_view name = "transfer-encoding:";
  return line.size() >= name.size() &&
         std::equal(name.begin(), name.end(), line.begin(), [](char wanted, char seen) {
           return wanted == std::tolower(static_cast<unsigned char>(seen));
         });
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto lines = lines_of(harvio::fuzz::text_of(data, size));
  const auto end = std::ranges::find_if(lines, is_empty_line) - lines.begin();
  harvio::http::HeadReader reader;
  harvio::http::HeadFields at_end;
  bool transfer_encoded = false;
  for (std::ptrdiff_t i = 0; i < std::ssize(lines); ++i) {
    transfer_encoded = transfer_encoded || (i < end && names_transfer_encoding(lines[i]));
    const bool ended_here = reader.add(lines[i]);
    if (ended_here != (i == end))
      harvio::fuzz::broken("the head ends at its first empty line and only there",
                           fmt::format("{} at line {} of {}; the first empty one is line {}",
                                       ended_here, i, lines.size(), end));
    expect(reader.ended() == (i >= end), "ended() tells whether the empty line has come");
    if (i == end)
      at_end = reader.fields();
    else if (i > end)
      expect(reader.fields() == at_end, "lines after the end change nothing");
  }
  if (reader.ended() && transfer_encoded)
    expect(!reader.fields().content_length, "a Transfer-Encoding leaves no Content-Length");
  return 0;
}
