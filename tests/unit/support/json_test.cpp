/*
 * Tests the JSON layer: write, the lenient parse, the duplicate-refusing parse_strict, and
 * read_events, which streams a text into an EventReader that may skip any value. The tree readers
 * are checked against nlohmann's own parser, both for the trees they build and for their error
 * texts. All three read paths are held to the same rules on trailing bytes, a leading byte order
 * mark, nesting depth and malformed input.
 */
#include "support/json.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

namespace harvio::json {
namespace {

TEST(JsonWrite, UsesTheStandardEscapesAndKeepsKeyOrder) {
  Value v = Value::object();
  v["z"] = "a\"b\\c/d\b\f\n\r\t\x01\x1f é";
  v["a"] = -5;
  v["n"] = nullptr;
  EXPECT_EQ(write(v), R"({"z":"a\"b\\c/d\b\f\n\r\t\u0001\u001f é","a":-5,"n":null})");
}

TEST(JsonParseStrict, RefusesARepeatedKeyAtAnyDepth) {
  EXPECT_TRUE(parse_strict(R"({"a":1,"b":{"a":2}})").has_value());
  EXPECT_FALSE(parse_strict(R"({"a":1,"a":2})").has_value());
  // A repeated key is also refused inside an object nested in an array, while the same key in two
  // different objects is accepted.
  EXPECT_FALSE(parse_strict(R"({"x":[{"k":1,"k":1}]})").has_value());
}

TEST(JsonParse, KeepsTheLastValueOfARepeatedKey) {
  auto v = parse(R"({"a":1,"a":2})");
  ASSERT_TRUE(v.has_value());
  EXPECT_EQ((*v)["a"], 2);
}

TEST(JsonParse, TakesExactlyOneValue) {
  EXPECT_TRUE(parse("  [1] \n").has_value());
  // Whitespace around the one value is allowed; a second value, other trailing text or an empty
  // text is refused.
  EXPECT_FALSE(parse("[1] [2]").has_value());
  EXPECT_FALSE(parse_strict("{} x").has_value());
  EXPECT_FALSE(parse("").has_value());
}

// Skips every value: the verdict of read_events on the text alone.
class SkipsAll final : public EventReader {
 public:
  void scalar(Value&&) override {}
  Take open(bool) override { return Take::skip; }
  Result<Take> key(std::string&&) override { return Take::skip; }
  void close() override {}
};

Status read_skipping_all(std::string_view text) {
  SkipsAll skips;
  return read_events(text, skips);
}

// Whether a tree reader took the text, and its fault if not.
template <Result<Value> (*reader)(std::string_view)>
Status read_tree(std::string_view text) {
  auto read = reader(text);
  // The parse error text becomes the Status error unchanged, so every read path can be compared on
  // exactly the same message.
  if (!read)
    return fail(std::move(read.error()));
  return {};
}

using AnyReader = Status (*)(std::string_view);
// Tree reading with and without the duplicate check, and event reading that keeps nothing; each
// test below expects all three to agree.
constexpr AnyReader every_reader[] = {&read_tree<parse>, &read_tree<parse_strict>,
                                      &read_skipping_all};

TEST(JsonRead, ANulByteEndsNothing) {
  using namespace std::string_literals;
  // The s suffix keeps the embedded NUL bytes in the strings. Built from a plain char pointer,
  // each text would end at its first NUL and be valid.
  const std::pair<std::string, std::string> cases[] = {
      {"{}\0xyz"s,
       "[json.exception.parse_error.101] parse error at line 1, column 3: syntax error "
       "while parsing value - invalid literal; last read: '{}<U+0000>'; expected end "
       "of input"},
      {"{\"a\":1}\0{\"a\":2}"s,
       "[json.exception.parse_error.101] parse error at line 1, column 8: syntax error while "
       "parsing value - invalid literal; last read: '1}<U+0000>'; expected end of input"},
      {"[1]\n \0"s,
       "[json.exception.parse_error.101] parse error at line 2, column 2: syntax "
       "error while parsing value - invalid literal; last read: '1]<U+000A> <U+0000>'; "
       "expected end of input"},
  };
  for (const auto& [text, fault] : cases) {
    SCOPED_TRACE(text);
    for (const auto& reader : every_reader) {
      auto read = reader(text);
      ASSERT_FALSE(read.has_value());
      EXPECT_EQ(read.error(), fault);
    }
  }
  // Inside a string a NUL was always refused, in the library's words.
  for (const auto& reader : every_reader)
    EXPECT_THAT(reader("[\"a\0\"]"s).error(), ::testing::HasSubstr("U+0000 (NUL)"));
}

TEST(JsonRead, ALeadingByteOrderMarkIsSkipped) {
  for (const auto& reader : every_reader) {
    EXPECT_TRUE(reader("\xEF\xBB\xBF{\"a\":1}").has_value());
    // The mark is skipped only at the start of the text; after a value it is trailing garbage.
    EXPECT_FALSE(reader("{} \xEF\xBB\xBF").has_value());
  }
  EXPECT_EQ((*parse("\xEF\xBB\xBF[2]"))[0], 2);
}

// Records the events it gets and skips what `skipped` names.
class RecordsEvents final : public EventReader {
 public:
  explicit RecordsEvents(std::string skipped) : skipped_(std::move(skipped)) {}

  void scalar(Value&& value) override { events_ += write(value) + " "; }
  Take open(bool is_array) override {
    // Skipping needs at least one earlier event, so the root container is always read; with
    // "objects" the outer brace still records "{ ".
    const bool skip = skipped_ == (is_array ? "arrays" : "objects") && !events_.empty();
    events_ += skip ? "skip " : is_array ? "[ " : "{ ";
    return skip ? Take::skip : Take::read;
  }
  Result<Take> key(std::string&& key) override {
    // A failed key answer stops the read and becomes read_events' own error, as the "no bad key"
    // check below shows.
    if (key == "bad")
      return fail("no bad key");
    events_ += key + ": ";
    // A key equal to skipped_ hides its whole value, but the key itself is still recorded.
    return key == skipped_ ? Take::skip : Take::read;
  }
  void close() override { events_ += "end "; }

  const std::string& events() const { return events_; }

 private:
  std::string skipped_;
  std::string events_;
};

TEST(JsonReadEvents, ASkippedValueSendsNoEventsButCountsItsDepth) {
  const std::string text = R"({"a":[1,{"x":[true]}],"s":{"k":"v","k":"w"},"b":null})";
  // With "x", the array under x is hidden, yet the enclosing object and array still close with
  // end. With "objects", a skipped object sends no end of its own, and both values of the repeated
  // key k are delivered.
  const std::pair<std::string, std::string> cases[] = {
      {"", R"({ a: [ 1 { x: [ true end end end s: { k: "v" k: "w" end b: null end )"},
      {"a", R"({ a: s: { k: "v" k: "w" end b: null end )"},
      {"s", R"({ a: [ 1 { x: [ true end end end s: b: null end )"},
      {"x", R"({ a: [ 1 { x: end end s: { k: "v" k: "w" end b: null end )"},
      {"arrays", R"({ a: skip s: { k: "v" k: "w" end b: null end )"},
      {"objects", R"({ a: [ 1 skip end s: skip b: null end )"},
  };
  for (const auto& [skipped, events] : cases) {
    SCOPED_TRACE(skipped);
    RecordsEvents reader(skipped);
    ASSERT_TRUE(read_events(text, reader).has_value());
    EXPECT_EQ(reader.events(), events);
  }
  RecordsEvents refuses("");
  EXPECT_EQ(read_events(R"({"a":1,"bad":2})", refuses).error(), "no bad key");
  RecordsEvents skips("k");
  // The skipped value holds max_depth arrays under the outer object, one level too many, so
  // skipping a value does not exempt it from the depth limit.
  const auto deep = R"({"k":)" + std::string(max_depth, '[') + std::string(max_depth, ']') + "}";
  EXPECT_EQ(read_events(deep, skips).error(), too_deep);
}

TEST(JsonRead, BuildsTheSameTreeAsTheLibrarysOwnParser) {
  const char* texts[] = {
      "null",
      "-0.5e2",
      R"("a\u00e9\n")",
      "[]",
      "{}",
      R"([1, -2, 18446744073709551615, -9223372036854775808, 1.0, true, false, null])",
      R"({"z":{"y":[{},[],{"x":[1,{"w":null}]}]},"a":"b","m":[[[]]]})",
      R"([{"a":1},{"a":2,"b":[{"c":{}}]},[{"d":3}],"e"])",
      // A repeated key keeps its first place and takes its last value.
      R"({"a":1,"b":2,"a":{"c":3},"d":[{"e":1,"e":2}]})",
  };
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    // Comparing written forms compares key order as well as values, including the largest unsigned
    // and the smallest signed 64-bit integers above.
    const auto expected = Value::parse(text);
    auto read = parse(text);
    ASSERT_TRUE(read.has_value()) << read.error();
    EXPECT_EQ(write(*read), write(expected));
  }
}

// An object of `count` keys k0, k1, ... whose values are their numbers,
// followed by one more member.
std::string object_of(int count, std::string_view last_member) {
  std::string text = "{";
  for (int i = 0; i < count; ++i)
    text += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  return text + std::string(last_member) + "}";
}

TEST(JsonRead, FindsARepeatedKeyInObjectsSmallAndLarge) {
  // Sizes on both sides of 16 and up to 100, so duplicates are found in small and larger objects
  // alike.
  for (int count : {2, 15, 16, 17, 100}) {
    SCOPED_TRACE(count);
    const std::string last = "k" + std::to_string(count - 1);
    // One text repeats the first key at the end and another repeats the last key, so a duplicate
    // is found whichever key it copies.
    const auto repeated = object_of(count, R"("k0":"again")");
    EXPECT_EQ(parse_strict(repeated).error(), "duplicate field `k0`");
    EXPECT_EQ(parse_strict(object_of(count, "\"" + last + "\":0")).error(),
              "duplicate field `" + last + "`");
    EXPECT_TRUE(parse_strict(object_of(count, R"("new":0)")).has_value());

    auto kept = parse(repeated);
    ASSERT_TRUE(kept.has_value()) << kept.error();
    ASSERT_EQ(kept->size(), static_cast<std::size_t>(count));
    // parse keeps k0 in its first place but with the later value "again", and the size stays at
    // count.
    EXPECT_EQ(kept->begin().key(), "k0");
    EXPECT_EQ(kept->front(), "again");
    EXPECT_EQ((*kept)[last], count - 1);
  }
}

TEST(JsonRead, RefusesMalformedTextWithTheLibrarysText) {
  const char* texts[] = {"", "[1,]", R"({"a" 1})", "[1e999]", "\"\xff\"", "{\"a\":1", "nul"};
  for (const char* text : texts) {
    SCOPED_TRACE(text);
    std::string expected;
    try {
      // The expected text is whatever nlohmann throws for the same input, and the assertion after
      // the catch makes sure each input really is refused.
      [[maybe_unused]] const auto tree = Value::parse(text);
    } catch (const nlohmann::json::exception& e) {
      expected = e.what();
    }
    ASSERT_FALSE(expected.empty());
    EXPECT_EQ(parse(text).error(), expected);
    EXPECT_EQ(parse_strict(text).error(), expected);
  }
  EXPECT_EQ(parse("[1,]").error(),
            "[json.exception.parse_error.101] parse error at line 1, column 4: syntax error "
            "while parsing value - unexpected ']'; expected '[', '{', or a literal");
}

// `depth` arrays, or objects under the key "k", one inside the other.
std::string nested(int depth, bool objects = false) {
  std::string text;
  for (int i = 0; i < depth; ++i)
    text += objects ? R"({"k":)" : "[";
  text += "0";
  for (int i = 0; i < depth; ++i)
    text += objects ? "}" : "]";
  return text;
}

TEST(JsonDepth, BothReadersTakeMaxDepthAndRefuseOneMore) {
  using Reader = Result<Value> (*)(std::string_view);
  for (Reader reader : {&parse, &parse_strict}) {
    for (bool objects : {false, true}) {
      SCOPED_TRACE(objects ? "objects" : "arrays");
      EXPECT_TRUE(reader(nested(max_depth, objects)).has_value());
      auto deeper = reader(nested(max_depth + 1, objects));
      ASSERT_FALSE(deeper.has_value());
      EXPECT_EQ(deeper.error(), "recursion limit exceeded");
    }
    // Arrays and objects count alike.
    EXPECT_EQ(reader("{\"a\":" + nested(max_depth) + "}").error(), too_deep);
  }
}

TEST(JsonDepth, AVeryDeepTextIsRefusedWithoutExhaustingTheStack) {
  // Deep enough to overflow the stack if any step recursed over the levels.
  const auto deep = "{\"skipped\":" + nested(100000) + ",\"after\":1}";
  EXPECT_EQ(parse(deep).error(), too_deep);
  EXPECT_EQ(parse_strict(deep).error(), too_deep);
}

TEST(JsonCheckedInteger, TakesIntegerLiteralsWithinTheTypesRange) {
  const auto as_int64 = [](std::string_view text) {
    return checked_integer<std::int64_t>(*parse(text));
  };
  const auto as_uint64 = [](std::string_view text) {
    return checked_integer<std::uint64_t>(*parse(text));
  };
  const auto as_int32 = [](std::string_view text) {
    return checked_integer<std::int32_t>(*parse(text));
  };
  const auto out_of_range = std::unexpected(IntegerFault::out_of_range);
  const auto not_an_integer = std::unexpected(IntegerFault::not_an_integer);

  EXPECT_EQ(as_int64("-9223372036854775808"), INT64_MIN);
  EXPECT_EQ(as_int64("9223372036854775807"), INT64_MAX);
  // One past INT64_MAX is out of range even though it fits a uint64, and -1 is out of range for
  // uint64.
  EXPECT_EQ(as_int64("9223372036854775808"), out_of_range);
  EXPECT_EQ(as_int64("18446744073709551615"), out_of_range);
  EXPECT_EQ(as_uint64("18446744073709551615"), UINT64_MAX);
  EXPECT_EQ(as_uint64("-1"), out_of_range);
  EXPECT_EQ(as_int32("-2147483648"), INT32_MIN);
  EXPECT_EQ(as_int32("2147483648"), out_of_range);
  EXPECT_EQ(as_int32("4294967295"), out_of_range);
  // A float literal is not an integer even when its value is whole, and neither is a number inside
  // a string or an array.
  for (const char* text : {"1.0", "1e2", "\"1\"", "true", "null", "[1]"})
    EXPECT_EQ(as_int32(text), not_an_integer) << text;
}

}  // namespace
}  // namespace harvio::json
