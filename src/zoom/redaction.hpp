#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace harvio::zoom {

// What a failure text that quotes a server's answer must not show, in case
// the server echoes what it was sent.
struct Secrets {
  // Each hidden as given, percent-encoded or form-encoded with hex digits in
  // either case, as a JSON string carries it (every character as it stands
  // or as its escape, "\/" and "\u" escapes with hex digits in either case
  // included), with HTML character references ("&amp;", "&lt;", "&gt;",
  // "&quot;", "&#39;", "&#NN;", "&#xNN;") in any mix of these per character
  // within one of the three forms, and as its base64.
  std::vector<std::string_view> texts;
  // Each hidden as its base64, with or without the "=" padding, with any
  // "/" of it also as "\/".
  std::vector<std::string> base64_of;
};

// `text` with every spelling of a secret replaced by "[redacted]". The text is
// read once from the left and the longest spelling is replaced first at each
// place, so that no part of a longer spelling stays behind and no mark is
// rewritten. Empty secrets are skipped. Takes time linear in the text,
// whatever the secrets.
std::string redact(std::string_view text, const Secrets& secrets);

// The most bytes of an answer's body that a failure text quotes.
inline constexpr std::size_t quoted_body_bytes = 4096;

// What a failure text shows of an answer's body: the body redacted, or, when
// that is longer than `quoted_body_bytes`, its first bytes up to that many,
// cut at a character boundary and followed by "…". Only the beginning of a
// long body is read.
std::string quote_body(std::string_view body, const Secrets& secrets);

}  // namespace harvio::zoom
