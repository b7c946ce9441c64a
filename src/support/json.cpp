#include "support/json.hpp"

#include <set>
#include <string>
#include <vector>

namespace harvio::json {

std::string write(const Value& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

struct DuplicateKey {
  std::string key;
};

struct TooDeep {};

enum class RepeatedKeys { refuse, keep_last };

// Reads one JSON value, refusing a text that nests deeper than max_depth
// before the parser builds the deeper level: copying, comparing or writing a
// value recurses over its levels, so no value read from outside may be
// deeper than that. The parser itself does not recurse.
Result<Value> read(std::string_view text, RepeatedKeys repeated) {
  using E = nlohmann::json::parse_event_t;
  std::vector<std::set<std::string>> open_objects;
  // `depth` is the number of arrays and objects around the event's value.
  auto check = [&](int depth, E event, Value& parsed) {
    const bool opens = event == E::object_start || event == E::array_start;
    if (opens && depth >= max_depth)
      throw TooDeep{};
    if (repeated == RepeatedKeys::keep_last)
      return true;
    if (event == E::object_start) {
      open_objects.emplace_back();
    } else if (event == E::object_end) {
      open_objects.pop_back();
    } else if (event == E::key) {
      auto key = parsed.get<std::string>();
      if (!open_objects.back().insert(key).second)
        throw DuplicateKey{std::move(key)};
    }
    return true;
  };
  try {
    return Value::parse(text.begin(), text.end(), check);
  } catch (const TooDeep&) {
    return fail(std::string(too_deep));
  } catch (const DuplicateKey& dup) {
    return fail("duplicate field `" + dup.key + "`");
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<Value> parse_strict(std::string_view text) {
  return read(text, RepeatedKeys::refuse);
}

Result<Value> parse(std::string_view text) {
  // The parser assigns a repeated key again, so its last value stands.
  return read(text, RepeatedKeys::keep_last);
}

std::string_view kind_name(const Value& value) {
  switch (value.type()) {
    case Value::value_t::null:
      return "null";
    case Value::value_t::boolean:
      return "boolean";
    case Value::value_t::number_integer:
    case Value::value_t::number_unsigned:
      return "integer";
    case Value::value_t::number_float:
      return "float";
    case Value::value_t::string:
      return "string";
    case Value::value_t::array:
      return "array";
    case Value::value_t::object:
      return "object";
    default:
      return "value";
  }
}

}  // namespace harvio::json
