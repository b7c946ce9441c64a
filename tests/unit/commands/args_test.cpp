/*
 * Checks ArgReader, which pulls typed arguments by key out of a Call's JSON args and reports each
 * failure as one text naming the key and the command. call_with builds a Call for command "cmd"
 * from JSON text, so every expected message names `cmd`. The cases pin the i32 edges: both limits
 * pass, and one step beyond either fails. They also check that a whole-valued float is still a
 * float and that a list keeps its order and duplicates. The exact wording is fixed for a missing
 * key, a non-object args value, a bytes payload and each wrong JSON kind.
 */
#include "commands/args.hpp"

#include <gtest/gtest.h>

namespace harvio::commands {
namespace {

// Dereferences the parse result unchecked, so every test must pass valid JSON text.
Call call_with(std::string_view args_json) {
  Call call;
  call.command = "cmd";
  call.args = *json::parse(args_json);
  return call;
}

TEST(ArgReader, ReadsEachKind) {
  const auto call = call_with(R"({"id":"r1","ids":["a","b","a"],"limit":-2147483648,"x":1})");
  const ArgReader args(call);
  EXPECT_EQ(args.text("id").value(), "r1");
  EXPECT_EQ(args.texts("ids").value(), (std::vector<std::string>{"a", "b", "a"}));
  EXPECT_EQ(args.int32("limit").value(), -2147483648);
  EXPECT_EQ(ArgReader(call_with(R"({"limit":2147483647})")).int32("limit").value(), 2147483647);
  EXPECT_TRUE(ArgReader(call_with(R"({"ids":[]})")).texts("ids").value().empty());
}

TEST(ArgReader, MissingKeyNamesCommandAndKey) {
  // Keys match case-sensitively: "Limit" does not supply "limit".
  const auto call = call_with(R"({"Limit":5})");
  EXPECT_EQ(ArgReader(call).int32("limit").error(),
            "invalid args `limit` for command `cmd`: command cmd missing required key limit");
  // Args that are not an object are reported as a missing key, not as a wrong type.
  Call not_object = call_with("[1]");
  EXPECT_EQ(ArgReader(not_object).text("id").error(),
            "invalid args `id` for command `cmd`: command cmd missing required key id");
}

TEST(ArgReader, BytesPayloadIsRefused) {
  Call call;
  call.command = "start_download";
  call.bytes_payload = true;
  // A bytes payload is refused for any key, before any value is looked up, with its own reason
  // text.
  EXPECT_EQ(ArgReader(call).text("id").error(),
            "invalid args `id` for command `start_download`: command start_download expected a "
            "value for key id but the IPC call used a bytes payload");
}

TEST(ArgReader, WrongKindsAreArgumentErrors) {
  struct Case {
    std::string_view args;
    std::string_view key;
    std::string_view reason;
  };
  // 100.0 and 1e2 are refused as floats even though they equal an integer, and 1e2 is shown as
  // `100.0`; 4294967296 and -2147483649 are one past the ranges accepted above.
  const Case cases[] = {
      {R"({"limit":"100"})", "limit", "invalid type: string \"100\", expected i32"},
      {R"({"limit":100.5})", "limit", "invalid type: float `100.5`, expected i32"},
      {R"({"limit":100.0})", "limit", "invalid type: float `100.0`, expected i32"},
      {R"({"limit":1e2})", "limit", "invalid type: float `100.0`, expected i32"},
      {R"({"limit":4294967296})", "limit", "invalid value: integer `4294967296`, expected i32"},
      {R"({"limit":-2147483649})", "limit", "invalid value: integer `-2147483649`, expected i32"},
      {R"({"limit":null})", "limit", "invalid type: null, expected i32"},
      {R"({"id":5})", "id", "invalid type: integer `5`, expected a string"},
      {R"({"id":null})", "id", "invalid type: null, expected a string"},
      {R"({"id":["a"]})", "id", "invalid type: array, expected a string"},
      {R"({"ids":["a",2]})", "ids", "invalid type: integer `2`, expected a string"},
      {R"({"ids":"a"})", "ids", "invalid type: string \"a\", expected a sequence"},
      {R"({"ids":{}})", "ids", "invalid type: object, expected a sequence"},
  };
  for (const auto& c : cases) {
    const auto call = call_with(c.args);
    const ArgReader args(call);
    // Picks the reader by key so each case goes through the reader for its kind: limit through
    // int32, id through text, ids through texts.
    const auto error = c.key == "limit" ? args.int32(c.key).error()
                       : c.key == "id"  ? args.text(c.key).error()
                                        : args.texts(c.key).error();
    EXPECT_EQ(error, "invalid args `" + std::string(c.key) +
                         "` for command `cmd`: " + std::string(c.reason))
        << c.args;
  }
}

}  // namespace
}  // namespace harvio::commands
