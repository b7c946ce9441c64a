#include "support/json.hpp"

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace harvio::json {

std::string write(const Value& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

enum class RepeatedKeys { refuse, keep_last };

// The keys of one open object and where each one sits. Small objects are
// searched in place; from `indexed_from` keys on, a hash index keeps the
// search constant, so an object of many keys is still built in linear time.
class OpenObject {
 public:
  // The object's members as the vector they are, in their order.
  using Members = Value::object_t::Container;

  explicit OpenObject(Value::object_t& object) : members_(&object) {}

  Members& members() const { return *members_; }

  // The position of `key` among the members, if it is there.
  std::optional<std::size_t> find(const std::string& key) const {
    if (!index_.empty()) {
      const auto found = index_.find(key);
      return found == index_.end() ? std::nullopt : std::optional(found->second);
    }
    for (std::size_t i = 0; i < members_->size(); ++i) {
      if ((*members_)[i].first == key)
        return i;
    }
    return std::nullopt;
  }

  // Appends `key` with a null value and answers that value.
  Value& add(std::string key) {
    const std::size_t position = members_->size();
    if (position + 1 == indexed_from) {
      for (std::size_t i = 0; i < position; ++i)
        index_.emplace((*members_)[i].first, i);
    }
    if (position + 1 >= indexed_from)
      index_.emplace(key, position);
    return members_->emplace_back(std::move(key), nullptr).second;
  }

 private:
  static constexpr std::size_t indexed_from = 16;

  Members* members_;
  std::unordered_map<std::string, std::size_t> index_;
};

// Builds the tree of one JSON text from the parser's events. The parser does
// not recurse, nor does this builder: the open arrays and objects are a stack,
// and a level deeper than max_depth is refused before it is built.
class TreeBuilder {
 public:
  explicit TreeBuilder(RepeatedKeys repeated) : repeated_(repeated) {}

  bool null() { return place(Value(nullptr)) != nullptr; }
  bool boolean(bool value) { return place(Value(value)) != nullptr; }
  bool number_integer(Value::number_integer_t value) { return place(Value(value)) != nullptr; }
  bool number_unsigned(Value::number_unsigned_t value) { return place(Value(value)) != nullptr; }
  bool number_float(Value::number_float_t value, const Value::string_t&) {
    return place(Value(value)) != nullptr;
  }
  bool string(Value::string_t& value) { return place(Value(std::move(value))) != nullptr; }
  bool binary(Value::binary_t& value) { return place(Value::binary(std::move(value))) != nullptr; }

  bool start_object(std::size_t) {
    Value* object = open(Value::object());
    if (object == nullptr)
      return false;
    objects_.emplace_back(object->get_ref<Value::object_t&>());
    return true;
  }

  bool key(Value::string_t& key) {
    OpenObject& object = objects_.back();
    if (const auto position = object.find(key)) {
      if (repeated_ == RepeatedKeys::refuse)
        return refuse("duplicate field `" + key + "`");
      // A repeated key keeps its first place and takes its last value.
      slot_ = &object.members()[*position].second;
      return true;
    }
    slot_ = &object.add(std::move(key));
    return true;
  }

  bool end_object() {
    objects_.pop_back();
    open_.pop_back();
    return true;
  }

  bool start_array(std::size_t) { return open(Value::array()) != nullptr; }

  bool end_array() {
    open_.pop_back();
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    return refuse(error.what());
  }

  Result<Value> take(bool parsed) {
    if (!parsed)
      return fail(std::move(fault_));
    return std::move(root_);
  }

 private:
  // Puts a complete value where the text has it: the root, the next element
  // of the innermost open array, or the value of the key just read.
  Value* place(Value&& value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    if (open_.back()->is_array())
      return &open_.back()->get_ref<Value::array_t&>().emplace_back(std::move(value));
    *slot_ = std::move(value);
    return slot_;
  }

  // Places an empty array or object and opens it. The containers around an
  // open one do not grow while it is open, so the pointers on the stack stay
  // valid.
  Value* open(Value&& container) {
    if (open_.size() >= static_cast<std::size_t>(max_depth)) {
      refuse(std::string(too_deep));
      return nullptr;
    }
    Value* placed = place(std::move(container));
    open_.push_back(placed);
    return placed;
  }

  bool refuse(std::string fault) {
    fault_ = std::move(fault);
    return false;
  }

  RepeatedKeys repeated_;
  Value root_;
  std::vector<Value*> open_;
  std::vector<OpenObject> objects_;
  Value* slot_ = nullptr;
  std::string fault_;
};

// Reads one JSON value in time linear in the text's length, whatever its
// shape. A text that nests deeper than max_depth is refused before the parser
// builds the deeper level: copying, comparing or writing a value recurses over
// its levels, so no value read from outside may be deeper than that.
Result<Value> read(std::string_view text, RepeatedKeys repeated) {
  TreeBuilder builder(repeated);
  try {
    const bool parsed = Value::sax_parse(text.begin(), text.end(), &builder);
    return builder.take(parsed);
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
}

}  // namespace

Result<Value> parse_strict(std::string_view text) {
  return read(text, RepeatedKeys::refuse);
}

Result<Value> parse(std::string_view text) {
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
