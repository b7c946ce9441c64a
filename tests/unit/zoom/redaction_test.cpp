/*
 * These tests check that redact replaces every recognised encoding of a secret with "[redacted]"
 * in one pass and leaves other text alone, and that quote_body redacts a body before cutting it to
 * quoted_body_bytes. Secrets holds two lists: plain secrets, and values whose base64 is also
 * hidden as Basic credentials.
 */
#include "zoom/redaction.hpp"

#include <gtest/gtest.h>

#include "zoom/form.hpp"

namespace harvio::zoom {
namespace {

// Holds a space, "/", "+", "=" and a two-byte UTF-8 character, so each encoding under test has
// something to escape.
constexpr std::string_view secret = "S3 cret/Value+=\xC3\xBC";  // "ü" at the end

// Cuts at the first "=". When there is none, find returns npos and substr keeps the whole text.
std::string without_padding(std::string base64) {
  return base64.substr(0, base64.find('='));
}

std::string repeated(std::string_view piece, std::size_t times) {
  std::string text;
  for (std::size_t i = 0; i < times; ++i)
    text += piece;
  return text;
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

TEST(Redaction, SpellingsThatServersEchoAreHidden) {
  constexpr std::string_view marked = "k&<>\"'9\xC3\xBC";
  const std::string credential = "id:???";  // its base64 holds a "/"
  const Secrets secrets{{marked}, {credential}};
  std::string basic_in_json = base64_encode(credential);
  // JSON may write "/" as "\/", so the credential is looked for in that form as well.
  basic_in_json.replace(basic_in_json.find('/'), 1, "\\/");
  const std::pair<std::string_view, std::string> cases[] = {
      {"HTML named references", "k&amp;&lt;&gt;&quot;&#39;9\xC3\xBC"},
      {"HTML decimal references", "&#107;&#38;&#60;&#62;&#34;&#39;&#57;&#252;"},
      {"HTML hex references in either case", "&#x6B;&#x26;&#X3c;&#x3E;&#x22;&#x27;&#x39;&#xfc;"},
      {"base64 of the text", base64_encode(marked)},
      {"Basic credential in JSON with \\/", basic_in_json},
  };
  for (const auto& [spelling, text] : cases) {
    SCOPED_TRACE(spelling);
    EXPECT_EQ(redact("<" + text + ">", secrets), "<[redacted]>");
  }
}

TEST(Redaction, TextThatIsNoSpellingOfASecretStays) {
  const Secrets secrets{{secret}, {std::string(secret)}};
  // Each text misses by one detail: it is only a prefix, the case differs, an escape is broken,
  // "\U" is not a JSON escape, or the last percent pair is %C3 instead of %BC.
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
  // The "[redacted]" written for "red" contains "acted", yet it is not scanned again.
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

TEST(QuotedBody, IsRedactedWholeUpToItsBound) {
  const Secrets secrets{{secret}, {}};
  EXPECT_EQ(quote_body("no " + std::string(secret), secrets), "no [redacted]");
  // A body of exactly quoted_body_bytes bytes is returned unchanged, with no cut mark added.
  const std::string at_the_bound(quoted_body_bytes, 'x');
  EXPECT_EQ(quote_body(at_the_bound, secrets), at_the_bound);
}

TEST(QuotedBody, ALongBodyIsCutAtACharacterAfterItsRedaction) {
  constexpr std::string_view cut = "\xE2\x80\xA6";
  const Secrets plain{{secret}, {}};
  const Secrets shorter_than_a_mark{{"ab"}, {}};
  struct Case {
    std::string_view name;
    const Secrets& secrets;
    std::string body;
    std::string quote;
  };
  const std::string umlauts = "a" + repeated("\xC3\xBC", 3000);
  // The expected quotes in the last two cases are 4090 + 6 = 4096 bytes, the bound these cases
  // assume. In the second case the cut falls inside a two-byte character, so one byte fewer is
  // kept. In the third, the secret is redacted first and then the mark itself is cut. In the
  // fourth, 2048 "ab" pairs grow into 2048 ten-byte marks, of which 409 whole marks plus six bytes
  // fit.
  const Case cases[] = {
      {"16 MiB", plain, std::string(16 << 20, 'x'), std::string(quoted_body_bytes, 'x')},
      {"a character across the bound", plain, umlauts, umlauts.substr(0, quoted_body_bytes - 1)},
      {"a secret across the bound", plain, std::string(4090, 'x') + std::string(secret) + "tail",
       std::string(4090, 'x') + "[redac"},
      {"marks longer than what they hide", shorter_than_a_mark, repeated("ab", 2048),
       repeated("[redacted]", quoted_body_bytes / 10) + "[redac"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(quote_body(c.body, c.secrets), c.quote + std::string(cut));
  }
}

}  // namespace
}  // namespace harvio::zoom
