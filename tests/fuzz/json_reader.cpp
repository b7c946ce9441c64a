// The JSON reader in both modes reads what the library's plain reader reads,
// builds the same tree (a repeated key keeps its first place and its last
// value), and refuses with the same texts: the library's for a syntax error,
// json::too_deep past json::max_depth levels, "duplicate field `KEY`" for a
// repeated key when strict; a NUL byte anywhere is refused.
#include <fmt/format.h>

#include "invariant.hpp"
#include "json_reference.hpp"
#include "support/json.hpp"

namespace {

using harvio::fuzz::ReferenceReading;

std::string shown(const harvio::Result<harvio::json::Value>& read) {
  return read ? "value " + harvio::json::write(*read) : "fault " + read.error();
}

bool agrees(const harvio::Result<harvio::json::Value>& read, const ReferenceReading& reference) {
  switch (reference.outcome) {
    case ReferenceReading::Outcome::value:
      return read && *read == reference.value &&
             harvio::json::write(*read) == harvio::json::write(reference.value);
    case ReferenceReading::Outcome::fault:
      return !read && read.error() == reference.fault;
    case ReferenceReading::Outcome::refused:
      return !read;
  }
  return false;
}

std::string expected(const ReferenceReading& reference) {
  switch (reference.outcome) {
    case ReferenceReading::Outcome::value:
      return "value " + reference.value.dump();
    case ReferenceReading::Outcome::fault:
      return "fault " + reference.fault;
    case ReferenceReading::Outcome::refused:
      return "a fault (the text holds a NUL byte)";
  }
  return {};
}

void check(std::string_view mode, const harvio::Result<harvio::json::Value>& read,
           const ReferenceReading& reference) {
  if (!agrees(read, reference))
    harvio::fuzz::broken(fmt::format("{} reads as the library's plain reader does", mode),
                         fmt::format("read {}; expected {}", shown(read), expected(reference)));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using harvio::fuzz::Repeated;
  const auto text = harvio::fuzz::text_of(data, size);
  check("parse", harvio::json::parse(text),
        harvio::fuzz::reference_reading(text, Repeated::keep_last));
  check("parse_strict", harvio::json::parse_strict(text),
        harvio::fuzz::reference_reading(text, Repeated::refuse));
  return 0;
}
