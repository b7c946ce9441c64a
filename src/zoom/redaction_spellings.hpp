#pragma once

#include <string>
#include <vector>

#include "zoom/redaction.hpp"

namespace harvio::zoom {

// One way a piece of a secret may be written. With `any_case_hex`, the
// letters A to F match in either case: the hex digits of an escape.
struct Alternative {
  std::string text;
  bool any_case_hex = false;
};

// A piece of a secret (a byte, a character, a base64 digit) and the ways it
// may be written.
using Unit = std::vector<Alternative>;

// A secret as the run of its pieces; any mix of the pieces' ways spells it.
using Spelling = std::vector<Unit>;

// Every spelling of the secrets that `redact` hides; none for an empty one.
std::vector<Spelling> spellings_of(const Secrets& secrets);

// The bytes of the longest text that one of `spellings` can be.
std::size_t longest_spelling_bytes(const std::vector<Spelling>& spellings);

}  // namespace harvio::zoom
