#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "commands/host.hpp"
#include "support/result.hpp"

namespace harvio::commands {

// Reads the named arguments of one call. Keys are matched exactly; a key the
// command does not read is ignored. Each reader fails with the whole
// rejection text: "invalid args `KEY` for command `NAME`: REASON", where
// REASON is "command NAME missing required key KEY" for a missing key and the
// reader's own description of a value of the wrong kind.
class ArgReader {
 public:
  explicit ArgReader(const Call& call) : call_(call) {}

  Result<std::string> text(std::string_view key) const;                // a JSON string
  Result<std::vector<std::string>> texts(std::string_view key) const;  // an array of strings
  Result<std::int32_t> int32(std::string_view key) const;  // an integer written without fraction
  Result<json::Value> value(std::string_view key) const;   // any JSON value but null

  // The rejection text for `key` with `reason`.
  std::string invalid(std::string_view key, std::string_view reason) const;

 private:
  Result<const json::Value*> lookup(std::string_view key) const;
  const Call& call_;
};

}  // namespace harvio::commands
