// parse_content_range reads only sound byte ranges: first <= last, and last <
// complete when the complete length is known, with no sum that wraps. The
// unit is read in any case ("bytes", "Bytes", "BYTES"). What it reads, written
// again as "bytes first-last/complete", reads the same; and every sound range
// made from the input's first 24 bytes is read back as written.
#include <fmt/format.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <limits>
#include <optional>
#include <string>

#include "http/head.hpp"
#include "invariant.hpp"

namespace {

using harvio::fuzz::expect;
using harvio::http::ContentRange;
using harvio::http::parse_content_range;

std::string written(const ContentRange& range) {
  return fmt::format("bytes {}-{}/{}", range.first, range.last,
                     range.complete ? std::to_string(*range.complete) : "*");
}

std::string shown(const std::optional<ContentRange>& range) {
  return range ? written(*range) : "nothing";
}

void check_sound(std::string_view value, const ContentRange& range) {
  expect(range.first <= range.last, "first <= last", std::string(value));
  if (range.complete)
    expect(range.last < *range.complete, "last < complete", std::string(value));
  if (const auto again = parse_content_range(written(range)); again != range)
    harvio::fuzz::broken(
        "a range written again reads the same",
        fmt::format("{} read as {}, written again as {}", value, written(range), shown(again)));
}

void check_unit_case(std::string_view value, const std::optional<ContentRange>& read) {
  constexpr std::string_view unit = "bytes";
  if (value.size() < unit.size())
    return;
  const auto head = value.substr(0, unit.size());
  if (!std::equal(unit.begin(), unit.end(), head.begin(), [](char wanted, char seen) {
        return wanted == std::tolower(static_cast<unsigned char>(seen));
      }))
    return;
  const auto lower =
      parse_content_range(std::string(unit) + std::string(value.substr(unit.size())));
  if (read != lower)
    harvio::fuzz::broken(
        "the unit is read in any case",
        fmt::format("{} read as {}, in lower case as {}", value, shown(read), shown(lower)));
}

// A sound range from three numbers of the input: sorted, then the complete
// length moved past the last byte ("*" when no number is past it).
ContentRange sound_range(std::string_view bytes) {
  std::uint64_t numbers[3];
  std::memcpy(numbers, bytes.data(), sizeof numbers);
  std::sort(std::begin(numbers), std::end(numbers));
  ContentRange range{numbers[0], numbers[1], std::nullopt};
  if (numbers[2] > numbers[1])
    range.complete = numbers[2];
  else if (numbers[1] < std::numeric_limits<std::uint64_t>::max())
    range.complete = numbers[1] + 1;
  return range;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto value = harvio::fuzz::text_of(data, size);
  const auto read = parse_content_range(value);
  if (read)
    check_sound(value, *read);
  check_unit_case(value, read);
  if (size >= 3 * sizeof(std::uint64_t)) {
    const auto range = sound_range(value);
    if (const auto back = parse_content_range(written(range)); back != range)
      harvio::fuzz::broken("a sound range is read as written",
                           fmt::format("{} read as {}", written(range), shown(back)));
  }
  return 0;
}
