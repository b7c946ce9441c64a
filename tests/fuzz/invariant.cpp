/*
 * Reports a broken invariant on standard error and aborts, so the fuzzer keeps the input as a
 * crash, and splits an input into a fixed number of fields.
 */
#include "invariant.hpp"

#include <cstdio>
#include <cstdlib>

namespace harvio::fuzz {

void broken(std::string_view invariant, std::string_view detail) {
  std::fprintf(stderr, "invariant broken: %.*s\n", static_cast<int>(invariant.size()),
               invariant.data());
  if (!detail.empty())
    std::fprintf(stderr, "  %.*s\n", static_cast<int>(detail.size()), detail.data());
  std::abort();
}

std::vector<std::string_view> fields_of(std::string_view text, std::size_t count, char separator) {
  std::vector<std::string_view> fields;
  while (fields.size() + 1 < count) {
    const auto end = text.find(separator);
    if (end == std::string_view::npos)
      break;
    fields.push_back(text.substr(0, end));
    text.remove_prefix(end + 1);
  }
  fields.push_back(text);
  // This pads short inputs with empty views, so "a\nb" with count 3 gives "a", "b", "". With count
  // 0 the result is empty.
  fields.resize(count);
  return fields;
}

}  // namespace harvio::fuzz
