#pragma once

#include <string>
#include <string_view>
#include <vector>

// Reading back the ways a server may echo a text: percent and form encoding,
// JSON string escapes, HTML character references. Each reading keeps where
// every written piece (a byte, or an escape) begins, so that a text found in
// it can be told to stand for whole pieces of what was written.
namespace harvio::fuzz {

struct Decoded {
  std::string bytes;
  // piece_starts[i]: whether byte i begins a piece; one more entry, true, for
  // the end.
  std::vector<bool> piece_starts;

  // Whether `text` occurs at a run of whole pieces.
  bool holds(std::string_view text) const;
};

Decoded as_written(std::string_view text);
// "%XX" in either case of hex, and "+" for a space.
Decoded percent_decoded(std::string_view text);
// Every JSON string escape: \" \\ \/ \b \f \n \r \t, \uXXXX in either case of
// hex, a surrogate pair as one character; a lone surrogate stays as written.
Decoded json_unescaped(std::string_view text);
// Only "\/" as "/": how a JSON writer that escapes the solidus carries base64.
Decoded solidus_unescaped(std::string_view text);
// &amp; &lt; &gt; &quot;, &#N; and &#xH; (hex in either case, no leading
// zero) for any character.
Decoded html_unescaped(std::string_view text);

}  // namespace harvio::fuzz
