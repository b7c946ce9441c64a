#include "support/json.hpp"

#include <iterator>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace harvio::json {

std::string write(const Value& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

namespace {

enum class RepeatedKeys { refuse, keep_last };

// The keys of one open object and where each one sits. Small objects are
// searched in place; from `indexed_from` keys on, an ordered index of the
// members' positions keeps each search logarithmic, so an object of many keys
// is still built in time n log n. The index is a tree and no hash table, so
// that keys chosen to collide cannot slow it down.
class OpenObject {
 public:
  // The object's members as the vector they are, in their order.
  using Members = Value::object_t::Container;

  explicit OpenObject(Value::object_t& object) : members_(&object), index_(KeyOrder{&object}) {}

  Members& members() const { return *members_; }

  // The position of `key` among the members, if it is there.
  std::optional<std::size_t> find(const std::string& key) const {
    if (!index_.empty()) {
      const auto found = index_.find(std::string_view(key));
      return found == index_.end() ? std::nullopt : std::optional(*found);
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
    Value& value = members_->emplace_back(std::move(key), nullptr).second;
    if (position + 1 == indexed_from) {
      for (std::size_t i = 0; i < position; ++i)
        index_.insert(i);
    }
    if (position + 1 >= indexed_from)
      index_.insert(position);
    return value;
  }

 private:
  static constexpr std::size_t indexed_from = 16;

  // Orders positions by the keys at them; a key text finds its position.
  struct KeyOrder {
    using is_transparent = void;

    const Members* members;

    std::string_view at(std::size_t position) const { return (*members)[position].first; }
    bool operator()(std::size_t a, std::size_t b) const { return at(a) < at(b); }
    bool operator()(std::size_t a, std::string_view b) const { return at(a) < b; }
    bool operator()(std::string_view a, std::size_t b) const { return a < at(b); }
  };

  Members* members_;
  std::set<std::size_t, KeyOrder> index_;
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

  std::string& fault() { return fault_; }

  Value take() { return std::move(root_); }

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

// Passes the events of the values `reader` reads on to it and drops those of
// the values it skips. Every level counts towards max_depth, skipped or not.
class SkippingEvents {
 public:
  explicit SkippingEvents(EventReader& reader) : reader_(reader) {}

  bool null() {
    return scalar([] { return Value(nullptr); });
  }
  bool boolean(bool value) {
    return scalar([&] { return Value(value); });
  }
  bool number_integer(Value::number_integer_t value) {
    return scalar([&] { return Value(value); });
  }
  bool number_unsigned(Value::number_unsigned_t value) {
    return scalar([&] { return Value(value); });
  }
  bool number_float(Value::number_float_t value, const Value::string_t&) {
    return scalar([&] { return Value(value); });
  }
  bool string(Value::string_t& value) {
    return scalar([&] { return Value(std::move(value)); });
  }
  bool binary(Value::binary_t&) {
    return scalar([] { return Value(nullptr); });
  }

  bool start_object(std::size_t) { return open(false); }
  bool start_array(std::size_t) { return open(true); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Value::string_t& key) {
    if (skipped_from_ != 0)
      return true;
    auto take = reader_.key(std::move(key));
    if (!take)
      return refuse(std::move(take.error()));
    skip_next_ = *take == Take::skip;
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    return refuse(error.what());
  }

  std::string& fault() { return fault_; }

 private:
  // Whether the value that comes now is dropped: it lies inside a skipped
  // one, or is the value of a skipped key.
  bool dropped() { return skipped_from_ != 0 || std::exchange(skip_next_, false); }

  template <class Make>
  bool scalar(Make make) {
    if (!dropped())
      reader_.scalar(make());
    return true;
  }

  bool open(bool is_array) {
    if (depth_ >= max_depth)
      return refuse(std::string(too_deep));
    ++depth_;
    if (dropped()) {
      if (skipped_from_ == 0)
        skipped_from_ = depth_;
      return true;
    }
    if (reader_.open(is_array) == Take::skip)
      skipped_from_ = depth_;
    return true;
  }

  bool close() {
    if (skipped_from_ == 0)
      reader_.close();
    else if (skipped_from_ == depth_)
      skipped_from_ = 0;
    --depth_;
    return true;
  }

  bool refuse(std::string fault) {
    fault_ = std::move(fault);
    return false;
  }

  EventReader& reader_;
  int depth_ = 0;
  int skipped_from_ = 0;  // the level of the skipped value around, 0 when none
  bool skip_next_ = false;
  std::string fault_;
};

// Skips every value: what is left of a reading is the library's verdict.
class SkipsAll final : public EventReader {
 public:
  void scalar(Value&&) override {}
  Take open(bool) override { return Take::skip; }
  Result<Take> key(std::string&&) override { return Take::skip; }
  void close() override {}
};

// The bytes of a text up to a NUL byte, with a stand-in control character in
// the NUL's place, so that the library reads it as a character where the text
// should have ended instead of as the end of the text.
class UpToNul {
 public:
  using iterator_category = std::forward_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  static constexpr char stand_in = '\x01';

  UpToNul(const char* at, const char* nul) : at_(at), nul_(nul) {}

  reference operator*() const { return at_ == nul_ ? stand_in : *at_; }
  UpToNul& operator++() {
    ++at_;
    return *this;
  }
  UpToNul operator++(int) {
    UpToNul before = *this;
    ++at_;
    return before;
  }
  bool operator==(const UpToNul& other) const { return at_ == other.at_; }

 private:
  const char* at_;
  const char* nul_;
};

// The library's parser takes a NUL byte outside a string for the end of the
// text (a NUL inside one it refuses), so a value followed by a NUL and
// anything after it would read as that value alone. Refuses such a text as
// the library refuses any other character after the value, with the NUL named
// "<U+0000>" in the text it quotes.
Status refuse_text_after_nul(std::string_view text) {
  const std::size_t nul = text.find('\0');
  if (nul == std::string_view::npos)
    return {};
  SkipsAll skips;
  SkippingEvents events(skips);
  const char* const begin = text.data();
  const UpToNul first(begin, begin + nul);
  const UpToNul last(begin + nul + 1, begin + nul);
  if (Value::sax_parse(first, last, &events))
    return {};
  std::string fault = std::move(events.fault());
  const auto named = fault.rfind("<U+0001>");
  if (named != std::string::npos)
    fault.replace(named, 8, "<U+0000>");
  return fail(std::move(fault));
}

// Runs the library's event parser over the whole text; `events` keeps the
// fault of a text it refuses.
template <class Events>
Status parse_events(std::string_view text, Events& events) {
  try {
    if (!Value::sax_parse(text.begin(), text.end(), &events))
      return fail(std::move(events.fault()));
  } catch (const nlohmann::json::exception& e) {
    return fail(e.what());
  }
  return refuse_text_after_nul(text);
}

// Reads one JSON value in time linear in the text's length, whatever its
// shape. A text that nests deeper than max_depth is refused before the parser
// builds the deeper level: copying, comparing or writing a value recurses over
// its levels, so no value read from outside may be deeper than that.
Result<Value> read(std::string_view text, RepeatedKeys repeated) {
  TreeBuilder builder(repeated);
  auto parsed = parse_events(text, builder);
  if (!parsed)
    return fail(std::move(parsed.error()));
  return builder.take();
}

}  // namespace

Result<Value> parse_strict(std::string_view text) {
  return read(text, RepeatedKeys::refuse);
}

Result<Value> parse(std::string_view text) {
  return read(text, RepeatedKeys::keep_last);
}

Status read_events(std::string_view text, EventReader& reader) {
  SkippingEvents events(reader);
  return parse_events(text, events);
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
