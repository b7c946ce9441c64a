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

}  // namespace

Result<Value> parse_strict(std::string_view text) {
  std::vector<std::set<std::string>> open_objects;
  auto check = [&](int /*depth*/, nlohmann::json::parse_event_t event, Value& parsed) {
    using E = nlohmann::json::parse_event_t;
    switch (event) {
      case E::object_start:
        open_objects.emplace_back();
        break;
      case E::object_end:
        open_objects.pop_back();
        break;
      case E::key: {
        auto key = parsed.get<std::string>();
        if (!open_objects.back().insert(key).second)
          throw DuplicateKey{std::move(key)};
        break;
      }
      default:
        break;
    }
    return true;
  };
  try {
    return Value::parse(text.begin(), text.end(), check);
  } catch (const DuplicateKey& dup) {
    return fail("duplicate field `" + dup.key + "`");
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

Result<Value> parse(std::string_view text) {
  // The parser assigns a repeated key again, so its last value stands.
  try {
    return Value::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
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
