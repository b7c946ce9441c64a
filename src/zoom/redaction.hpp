#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace harvio::zoom {

// What a failure text that quotes a server's answer must not show, in case
// the server echoes what it was sent.
struct Secrets {
  // Each hidden as given, percent-encoded or form-encoded with hex digits in
  // either case, and as a JSON string carries it (every character as it
  // stands or as its escape, "\/" and "\u" escapes with hex digits in either
  // case included), in any mix of these per character.
  std::vector<std::string_view> texts;
  // Each hidden as its base64, with or without the "=" padding.
  std::vector<std::string> base64_of;
};

// `text` with every spelling of a secret replaced by "[redacted]". The text is
// read once from the left and the longest spelling is replaced first at each
// place, so that no part of a longer spelling stays behind and no mark is
// rewritten. Empty secrets are skipped.
std::string redact(std::string_view text, const Secrets& secrets);

}  // namespace harvio::zoom
