/*
 * Turns a JSON value into Settings, taking either an object keyed by field name or an array of
 * exactly ten values in field order. Both paths go through the fields table, where each reader
 * checks one JSON kind and stores into one member through a member pointer. An object is read in
 * ascending key order and then checked for missing required fields. Keys that the table does not
 * name are never looked at.
 */
#include <fmt/format.h>

#include <algorithm>
#include <array>

#include "db/records.hpp"

namespace harvio::db {

namespace {

using Reader = Status (*)(Settings&, const json::Value&, std::string_view name);

// Builds the invalid-type text. For example, a number given for theme reads "invalid type: <kind>,
// expected a string for `theme`", with the kind as json::kind_name writes it.
Status wrong_kind(const json::Value& value, std::string_view expected, std::string_view name) {
  return fail(fmt::format("invalid type: {}, expected {} for `{}`", json::kind_name(value),
                          expected, name));
}

template <std::optional<std::string> Settings::*Field>
Status read_optional_text(Settings& settings, const json::Value& value, std::string_view name) {
  // Null clears the member, so an explicit null and an absent key can differ: an absent key leaves
  // whatever Settings holds by default.
  if (value.is_null()) {
    settings.*Field = std::nullopt;
    return {};
  }
  if (!value.is_string())
    return wrong_kind(value, "a string or null", name);
  settings.*Field = value.get<std::string>();
  return {};
}

template <std::string Settings::*Field>
Status read_text(Settings& settings, const json::Value& value, std::string_view name) {
  if (!value.is_string())
    return wrong_kind(value, "a string", name);
  settings.*Field = value.get<std::string>();
  return {};
}

// Only integer literals: 3.0 and 3e0 are floats to the parser and are refused.
template <std::int32_t Settings::*Field>
Status read_int32(Settings& settings, const json::Value& value, std::string_view name) {
  constexpr std::string_view expected = "a 32-bit signed integer";
  const auto number = json::checked_integer<std::int32_t>(value);
  if (number.has_value()) {
    settings.*Field = *number;
    return {};
  }
  // Every other fault of checked_integer is reported as an invalid value, with the number as
  // written, rather than as a wrong kind.
  if (number.error() == json::IntegerFault::not_an_integer)
    return wrong_kind(value, expected, name);
  return fail(fmt::format("invalid value: integer {}, expected {} for `{}`", json::write(value),
                          expected, name));
}

// One row of the table: the JSON key, the reader that checks and stores it, and whether leaving it
// out of an object fails.
struct Field {
  std::string_view name;
  Reader read;
  bool required;
};

// In field order.
constexpr std::array<Field, 10> fields = {{
    {"client_id", &read_optional_text<&Settings::client_id>, false},
    {"client_secret", &read_optional_text<&Settings::client_secret>, false},
    {"redirect_uri", &read_text<&Settings::redirect_uri>, true},
    {"download_folder", &read_text<&Settings::download_folder>, true},
    {"auto_sync_interval", &read_text<&Settings::auto_sync_interval>, true},
    {"parallel_downloads", &read_int32<&Settings::parallel_downloads>, true},
    {"retry_attempts", &read_int32<&Settings::retry_attempts>, true},
    {"file_naming_pattern", &read_text<&Settings::file_naming_pattern>, true},
    {"theme", &read_text<&Settings::theme>, true},
    {"sync_history_limit", &read_int32<&Settings::sync_history_limit>, true},
}};

// Indices of fields sorted by name at compile time: {4, 0, 1, 3, 7, 5, 2, 6, 9, 8}, starting with
// auto_sync_interval and ending with theme.
constexpr std::array<std::size_t, 10> ascending_key_order() {
  std::array<std::size_t, 10> order{};
  for (std::size_t i = 0; i < order.size(); ++i)
    order[i] = i;
  std::sort(order.begin(), order.end(),
            [](std::size_t a, std::size_t b) { return fields[a].name < fields[b].name; });
  return order;
}

Result<Settings> from_object(const json::Value& object) {
  static constexpr auto order = ascending_key_order();
  Settings settings;
  std::array<bool, fields.size()> seen{};
  // Reading follows key order and stops at the first failure. So when both client_id and theme
  // have the wrong kind, the error names client_id.
  for (const std::size_t index : order) {
    const auto found = object.find(fields[index].name);
    if (found == object.end())
      continue;
    if (auto read = fields[index].read(settings, *found, fields[index].name); !read)
      return fail(std::move(read.error()));
    seen[index] = true;
  }
  // Required fields are checked only after every present key has read cleanly, and in field order,
  // so a type error wins over a missing field.
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (fields[index].required && !seen[index])
      return fail(fmt::format("missing field `{}`", fields[index].name));
  }
  return settings;
}

Result<Settings> from_array(const json::Value& array) {
  // No element is read unless the length matches. For example, nine values fail with "invalid
  // length 9, expected an array of 10 values".
  if (array.size() != fields.size())
    return fail(fmt::format("invalid length {}, expected an array of {} values", array.size(),
                            fields.size()));
  Settings settings;
  for (std::size_t index = 0; index < fields.size(); ++index) {
    if (auto read = fields[index].read(settings, array[index], fields[index].name); !read)
      return fail(std::move(read.error()));
  }
  return settings;
}

}  // namespace

// Any value other than an object or an array, null included, fails before a field is read.
Result<Settings> settings_from_json(const json::Value& value) {
  if (value.is_object())
    return from_object(value);
  if (value.is_array())
    return from_array(value);
  return fail(fmt::format("invalid type: {}, expected a settings object or an array of {} values",
                          json::kind_name(value), fields.size()));
}

}  // namespace harvio::db
