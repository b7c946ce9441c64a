/*
 * Tests the UTF-8 helpers: utf8_error describes the first bad sequence, to_utf8_lossy replaces bad
 * sequences, and unicode_lower applies full Unicode lowercasing.
 */
#include "support/utf8.hpp"

#include <gtest/gtest.h>

namespace harvio {
namespace {

TEST(Utf8, DescribesTheFirstInvalidSequence) {
  struct Case {
    std::string bytes;
    std::optional<std::string> error;
  };
  // Overlong and surrogate encodings are refused at their lead byte alone. A good lead byte and
  // continuation followed by a bad byte count as 2 bytes. A sequence cut off by the end of the
  // text is reported as incomplete instead.
  const Case cases[] = {
      {"", std::nullopt},
      {"plain \xc3\xa9 \xf0\x9f\x98\x80", std::nullopt},
      {"ab\xff", "invalid utf-8 sequence of 1 bytes from index 2"},
      {"\xc0\xaf", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"\xed\xa0\x80", "invalid utf-8 sequence of 1 bytes from index 0"},
      {"x\xe2\x82z", "invalid utf-8 sequence of 2 bytes from index 1"},
      {"x\xe2\x82", "incomplete utf-8 byte sequence from index 1"},
      {"\xf0\x9f\x98", "incomplete utf-8 byte sequence from index 0"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(utf8_error(c.bytes), c.error) << c.bytes;
}

TEST(Utf8, LossyConversionReplacesEachInvalidSequence) {
  EXPECT_EQ(to_utf8_lossy("ok \xc3\xa9"), "ok \xc3\xa9");
  // \xff and \xfe are replaced one each and the cut-off \xe2\x82 once, which gives three
  // replacement characters.
  EXPECT_EQ(to_utf8_lossy("a\xff\xfe"
                          "b\xe2\x82"),
            "a\xEF\xBF\xBD\xEF\xBF\xBD"
            "b\xEF\xBF\xBD");
}

TEST(UnicodeLower, UsesTheFullMapping) {
  // İ lowers to i followed by a combining dot, two code points, and text without case is left
  // alone.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"MP4", "mp4"},
      {"TXT", "txt"},
      {"M4A_ÄÖ", "m4a_äö"},
      {"İ", "i\xCC\x87"},
      {"ΟΔΟΣ", "οδος"},
      {"日本", "日本"},
      {"", ""},
      {"ÉCRAN Partagé", "écran partagé"},
  };
  for (const auto& [text, lowered] : cases)
    EXPECT_EQ(unicode_lower(text), lowered) << text;
}

}  // namespace
}  // namespace harvio
