#pragma once

#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

// What the project's JSON readers must make of a text, told by the library's
// own plain reader and the rules the project adds to it.
namespace harvio::fuzz {

enum class Repeated { refuse, keep_last };

struct ReferenceReading {
  enum class Outcome {
    value,    // read as `value`, the library's plain tree
    fault,    // refused with exactly `fault`
    refused,  // refused, with whatever text
  };
  Outcome outcome = Outcome::refused;
  nlohmann::ordered_json value;
  std::string fault;
};

// The library's plain reading of `text`, except that a NUL byte anywhere is
// refused (it is no JSON, even where the library reads it as the end), a
// level deeper than json::max_depth is refused with json::too_deep, and with
// Repeated::refuse a key twice in one object is refused with "duplicate field
// `KEY`"; whichever of these faults comes first in the text wins.
ReferenceReading reference_reading(std::string_view text, Repeated repeated);

}  // namespace harvio::fuzz
