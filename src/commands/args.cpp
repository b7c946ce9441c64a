/*
 * Reads typed arguments from one call. lookup finds the key in the call's object arguments, each
 * typed reader then checks the value's kind, and every failure is wrapped by invalid into the full
 * rejection text. wrong_kind supplies the reason when a value has the wrong kind.
 */
#include "commands/args.hpp"

#include <fmt/format.h>

namespace harvio::commands {

namespace {

// Strings are shown quoted through json::write, and null, arrays and objects by kind name only.
// Any other value is shown by kind name plus its written form in backticks, as in "`3.5`, expected
// i32".
std::string wrong_kind(const json::Value& found, std::string_view expected) {
  if (found.is_string())
    return fmt::format("invalid type: string {}, expected {}", json::write(found), expected);
  if (found.is_null() || found.is_array() || found.is_object())
    return fmt::format("invalid type: {}, expected {}", json::kind_name(found), expected);
  return fmt::format("invalid type: {} `{}`, expected {}", json::kind_name(found),
                     json::write(found), expected);
}

}  // namespace

std::string ArgReader::invalid(std::string_view key, std::string_view reason) const {
  return fmt::format("invalid args `{}` for command `{}`: {}", key, call_.command, reason);
}

Result<const json::Value*> ArgReader::lookup(std::string_view key) const {
  // A bytes payload is rejected before any key is looked up.
  if (call_.bytes_payload) {
    return fail(invalid(key, fmt::format("command {} expected a value for key {} but the IPC call "
                                         "used a bytes payload",
                                         call_.command, key)));
  }
  // Arguments that are not an object are reported as a missing key.
  if (call_.args.is_object()) {
    auto found = call_.args.find(key);
    if (found != call_.args.end())
      return &*found;
  }
  return fail(invalid(key, fmt::format("command {} missing required key {}", call_.command, key)));
}

Result<std::string> ArgReader::text(std::string_view key) const {
  auto found = lookup(key);
  if (!found)
    return fail(found.error());
  if (!(*found)->is_string())
    return fail(invalid(key, wrong_kind(**found, "a string")));
  return (*found)->get<std::string>();
}

Result<std::vector<std::string>> ArgReader::texts(std::string_view key) const {
  auto found = lookup(key);
  if (!found)
    return fail(found.error());
  if (!(*found)->is_array())
    return fail(invalid(key, wrong_kind(**found, "a sequence")));
  std::vector<std::string> out;
  out.reserve((*found)->size());
  for (const auto& element : **found) {
    if (!element.is_string())
      return fail(invalid(key, wrong_kind(element, "a string")));
    out.push_back(element.get<std::string>());
  }
  return out;
}

Result<std::int32_t> ArgReader::int32(std::string_view key) const {
  auto found = lookup(key);
  if (!found)
    return fail(found.error());
  const auto number = json::checked_integer<std::int32_t>(**found);
  if (number)
    return *number;
  // A value that is not an integer gets the wrong-kind text. Any other fault, such as 3000000000
  // not fitting in i32, gets the "invalid value" text.
  if (number.error() == json::IntegerFault::not_an_integer)
    return fail(invalid(key, wrong_kind(**found, "i32")));
  return fail(
      invalid(key, fmt::format("invalid value: integer `{}`, expected i32", json::write(**found))));
}

Result<json::Value> ArgReader::value(std::string_view key) const {
  auto found = lookup(key);
  if (!found)
    return fail(found.error());
  // A key that is present but null is rejected like a value of the wrong kind.
  if ((*found)->is_null())
    return fail(invalid(key, wrong_kind(**found, "a value")));
  return **found;
}

}  // namespace harvio::commands
