#include "zoom/redaction.hpp"

#include <gtest/gtest.h>

#include "zoom/form.hpp"

namespace harvio::zoom {
namespace {

constexpr std::string_view secret = "S3 cret/Value+=\xC3\xBC";  // "ü" at the end

std::string without_padding(std::string base64) {
  return base64.substr(0, base64.find('='));
}

TEST(Redaction, EverySpellingOfASecretIsHidden) {
  const Secrets secrets{{secret}, {std::string(secret), "my id:" + std::string(secret)}};
  const std::string basic = base64_encode("my id:" + std::string(secret));
  const std::pair<std::string, std::string> cases[] = {
      {"as given", std::string(secret)},
      {"JSON with every escape", R"(S3 cret\/Value+=\u00fc)"},
      {"JSON in upper-case hex", R"(\u0053\u0033\u0020cret/Value\u002B=\u00FC)"},
      {"percent-encoded, lower-case hex", "S3%20cret%2fValue%2b%3d%c3%bc"},
      {"form-encoded, mixed hex", "S3+cret%2FValue%2b%3D%C3%bc"},
      {"base64 padded", base64_encode(secret)},
      {"base64 without padding", without_padding(base64_encode(secret))},
      {"Basic credential", basic},
      {"Basic credential without padding", without_padding(basic)},
  };
  for (const auto& [spelling, text] : cases) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(redact("<" + text + ">", secrets), "<[redacted]>");
  }
}

TEST(Redaction, TextThatIsNoSpellingOfASecretStays) {
  const Secrets secrets{{secret}, {std::string(secret)}};
  for (std::string_view text : {
           "S3 cret/Valu",               // a prefix
           "s3 cret/value+=\xC3\xBC",    // another case
           "S3%2 cret/Value+=\xC3\xBC",  // a broken escape
           R"(S3 cret/Value+=\U00FC)",   // no JSON escape
           "S3%20cret%2FValue%2B%3D%C3%C3",
       })
    EXPECT_EQ(redact(text, secrets), text);
}

TEST(Redaction, OnePassTakesTheLongestSpellingAtEachPlace) {
  struct Case {
    Secrets secrets;
    std::string_view text;
    std::string_view redacted;
  };
  const Case cases[] = {
      // A mark is never read again, however it spells a secret.
      {{{"red", "acted"}, {}}, "red red", "[redacted] [redacted]"},
      // The Basic credential wins over the base64 of its first part.
      {{{}, {"ab", "ab:cd"}}, "YWI6Y2Q=", "[redacted]"},
      // "%25" spells "%" and "%2525" spells "%25": both found.
      {{{"%25"}, {}}, "%25 %2525", "[redacted] [redacted]"},
      // A character beyond the first plane, as a JSON surrogate pair.
      {{{"a\xF0\x9F\x98\x80"}, {}}, R"(x a\ud83d\uDE00 y)", "x [redacted] y"},
      {{{""}, {""}}, "nothing to hide", "nothing to hide"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(redact(c.text, c.secrets), c.redacted) << c.text;
}

}  // namespace
}  // namespace harvio::zoom
