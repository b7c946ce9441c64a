/*
 * This works out the expected reading of a text in two passes. A SAX pass through FaultProbe stops
 * at the first syntax, depth or duplicate-key fault and keeps that fault's text. Only when that
 * pass finds no fault does a plain parse build the tree. FaultProbe keeps one key set per open
 * level, pushing a set on each start of an object or array and popping it on each end.
 */
#include "json_reference.hpp"

#include <set>
#include <vector>

#include "support/json.hpp"

namespace harvio::fuzz {

namespace {

using Json = nlohmann::ordered_json;

// Follows the library's events, as a second builder would, and stops at the
// first fault of the text; builds nothing.
class FaultProbe {
 public:
  explicit FaultProbe(Repeated repeated) : repeated_(repeated) {}

  bool null() { return true; }
  bool boolean(bool) { return true; }
  bool number_integer(Json::number_integer_t) { return true; }
  bool number_unsigned(Json::number_unsigned_t) { return true; }
  bool number_float(Json::number_float_t, const Json::string_t&) { return true; }
  bool string(Json::string_t&) { return true; }
  bool binary(Json::binary_t&) { return true; }
  bool start_object(std::size_t) { return open(); }
  bool start_array(std::size_t) { return open(); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& key) {
    // The library sends keys only inside an object, after start_object pushed that object's set,
    // so keys_ is not empty here. insert returns false for a key that is already in the innermost
    // set. With keep_last, no keys are recorded.
    if (repeated_ == Repeated::refuse && !keys_.back().insert(key).second)
      return stop("duplicate field `" + key + "`");
    return true;
  }

  bool parse_error(std::size_t, const std::string&, const nlohmann::json::exception& error) {
    return stop(error.what());
  }

  const std::string& fault() const { return fault_; }

 private:
  bool open() {
    // keys_.size() counts the levels already open. If max_depth were 2, the third nested bracket
    // would be refused.
    if (keys_.size() >= static_cast<std::size_t>(json::max_depth))
      return stop(std::string(json::too_deep));
    keys_.emplace_back();
    return true;
  }

  bool close() {
    keys_.pop_back();
    return true;
  }

  bool stop(std::string fault) {
    fault_ = std::move(fault);
    return false;
  }

  Repeated repeated_;
  std::vector<std::set<std::string>> keys_;  // those of each open level
  std::string fault_;
};

}  // namespace

ReferenceReading reference_reading(std::string_view text, Repeated repeated) {
  using Outcome = ReferenceReading::Outcome;
  // This is checked before any parsing, since the library may read a NUL as the end of input. The
  // refused outcome carries no fault text.
  if (text.find('\0') != std::string_view::npos)
    return {Outcome::refused, {}, {}};
  FaultProbe probe(repeated);
  // A handler returning false makes sax_parse stop and return false, so the kept fault is the
  // earliest one in the text.
  if (!Json::sax_parse(text.begin(), text.end(), &probe))
    return {Outcome::fault, {}, probe.fault()};
  return {Outcome::value, Json::parse(text.begin(), text.end()), {}};
}

}  // namespace harvio::fuzz
