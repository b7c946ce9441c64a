#include <unicode/locid.h>
#include <unicode/unistr.h>

#include "zoom/api.hpp"

namespace harvio::zoom {

std::string unicode_lower(std::string_view text) {
  // The root locale gives the language-neutral full mapping (final sigma in
  // context, "İ" to "i̇"), not the rules of the user's language.
  auto unicode = icu::UnicodeString::fromUTF8(
      icu::StringPiece(text.data(), static_cast<std::int32_t>(text.size())));
  unicode.toLower(icu::Locale::getRoot());
  std::string out;
  unicode.toUTF8String(out);
  return out;
}

}  // namespace harvio::zoom
