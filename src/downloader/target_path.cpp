#include "downloader/target_path.hpp"

#include <fmt/format.h>
#include <openssl/evp.h>
#include <unicode/uchar.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "db/records.hpp"
#include "security/crypto.hpp"
#include "support/utf8.hpp"

namespace harvio::downloader {

namespace {

// The longest file or folder name the file systems of Linux accept, in bytes.
constexpr std::size_t kMaxComponentBytes = 255;

constexpr std::array<std::string_view, 12> kMonthNames = {
    "January", "February", "March",     "April",   "May",      "June",
    "July",    "August",   "September", "October", "November", "December"};

bool is_kept(UChar32 c) {
  if (c == ' ' || c == '-' || c == '_')
    return true;
  if (u_hasBinaryProperty(c, UCHAR_ALPHABETIC))
    return true;
  auto category = u_charType(c);
  return category == U_DECIMAL_DIGIT_NUMBER || category == U_LETTER_NUMBER ||
         category == U_OTHER_NUMBER;
}

// Bytes [from, from + count) of `text`, or `fallback` when `text` is shorter
// than from + count bytes. Cutting inside a character is harmless: the piece
// is sanitized afterwards, which turns the stray bytes into underscores.
std::string_view date_part(std::string_view text, std::size_t from, std::size_t count,
                           std::string_view fallback) {
  if (text.size() < from + count)
    return fallback;
  return text.substr(from, count);
}

// An unsigned decimal number with an optional leading plus sign.
std::optional<unsigned> read_unsigned(std::string_view text) {
  if (!text.empty() && text.front() == '+')
    text.remove_prefix(1);
  if (text.empty())
    return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9')
      return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  return value;
}

std::string_view month_name(std::string_view month_number) {
  auto number = read_unsigned(month_number);
  if (!number || *number < 1 || *number > 12)
    return "Month";
  return kMonthNames[*number - 1];
}

std::string_view extension_for(std::string_view lower_type) {
  if (lower_type.find("audio") != std::string_view::npos)
    return "m4a";
  if (lower_type.find("chat") != std::string_view::npos)
    return "txt";
  if (lower_type.find("timeline") != std::string_view::npos)
    return "json";
  return "mp4";
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  std::string out;
  std::size_t start = 0;
  for (auto found = text.find(from); found != std::string_view::npos;
       found = text.find(from, start)) {
    out.append(text.substr(start, found - start));
    out.append(to);
    start = found + from.size();
  }
  out.append(text.substr(start));
  return out;
}

using TokenValues = std::array<std::pair<std::string_view, std::string>, 8>;

TokenValues token_values(const db::Recording& recording, std::string_view lower_type) {
  const std::string_view start = recording.start_time;
  const auto month_number = date_part(start, 5, 2, "05");
  std::string type_text = sanitize_file_name(lower_type);
  for (char& c : type_text) {
    if (c == ' ')
      c = '_';
  }
  return {{
      {"{yyyy}", sanitize_file_name(date_part(start, 0, 4, "2026"))},
      {"{mm}", std::string(month_name(month_number))},
      {"{month_num}", sanitize_file_name(month_number)},
      {"{dd}", sanitize_file_name(date_part(start, 8, 2, "28"))},
      {"{meeting_name}", sanitize_file_name(recording.meeting_name)},
      {"{meeting_id}", sanitize_file_name(recording.meeting_id)},
      {"{recording_type}", std::move(type_text)},
      {"{id}", sanitize_file_name(recording.id)},
  }};
}

// The values hold neither slashes nor braces, so filling one component at a
// time gives the same text as filling the whole pattern.
std::string fill_tokens(std::string_view text, const TokenValues& values) {
  std::string filled(text);
  for (const auto& [token, value] : values)
    filled = replace_all(filled, token, value);
  return filled;
}

// A NUL would end the path at the operating system's boundary while the
// catalogue kept the whole text.
std::string without_nul(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c == '\0')
      c = '_';
  }
  return out;
}

std::string with_slashes(std::string text) {
  for (char& c : text) {
    if (c == '\\')
      c = '/';
  }
  return text;
}

struct Component {
  std::string_view written;
  std::string filled;
};

std::vector<Component> fill_components(std::string_view pattern, const TokenValues& values) {
  std::vector<Component> components;
  std::size_t start = 0;
  while (true) {
    const auto slash = pattern.find('/', start);
    const auto written =
        pattern.substr(start, slash == std::string_view::npos ? slash : slash - start);
    components.push_back({written, fill_tokens(written, values)});
    if (slash == std::string_view::npos)
      return components;
    start = slash + 1;
  }
}

bool is_dot_level(std::string_view level) {
  return level == "." || level == "..";
}

// A component that the values left empty names no folder; "." and ".."
// name no folder of their own, whoever wrote them. Kept, they would lift the
// rest of the path out of the download folder (an empty first component
// makes a full path, ".." climbs).
bool names_no_folder(const Component& component) {
  if (component.filled.empty())
    return !component.written.empty();
  return is_dot_level(component.filled);
}

// Whether the text below the folder stays inside it: a relative text that
// begins with no "/", and no level that is "." or "..".
bool stays_inside(std::string_view text, bool full_path) {
  if (!full_path && text.starts_with('/'))
    return false;
  std::size_t start = 0;
  for (auto slash = text.find('/'); slash != std::string_view::npos;
       slash = text.find('/', start)) {
    if (is_dot_level(text.substr(start, slash - start)))
      return false;
    start = slash + 1;
  }
  return !is_dot_level(text.substr(start));
}

std::string hash_prefix(std::string_view text) {
  std::array<std::uint8_t, EVP_MAX_MD_SIZE> digest{};
  unsigned int size = 0;
  if (EVP_Digest(text.data(), text.size(), digest.data(), &size, EVP_sha256(), nullptr) != 1)
    size = 0;
  return security::encode_hex(std::span(digest.data(), std::min<std::size_t>(size, 4)));
}

// A component longer than the file system allows keeps its start, cut at a
// character boundary, then "~", a hash of the whole component and its
// `ending`; different long names stay different, and the same inputs always
// give the same name, so a resume finds its partial file.
std::string shortened(std::string_view component, std::string_view ending) {
  if (component.size() <= kMaxComponentBytes)
    return std::string(component);
  const std::string tail = fmt::format("~{}{}", hash_prefix(component), ending);
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(component.data());
  auto cut = static_cast<int32_t>(kMaxComponentBytes - tail.size());
  U8_SET_CP_START(bytes, 0, cut);
  return fmt::format("{}{}", component.substr(0, static_cast<std::size_t>(cut)), tail);
}

// The path below the folder: the filled components that name a folder or
// the file, shortened to fit, joined by "/". A relative pattern never yields
// a text that begins with "/", and no pattern a level that is "." or "..".
std::string relative_text(std::vector<Component> components, bool full_path,
                          std::string_view suffix) {
  std::erase_if(components, names_no_folder);
  if (!full_path) {
    const auto first_named =
        std::ranges::find_if(components, [](const auto& c) { return !c.filled.empty(); });
    components.erase(components.begin(), first_named);
  }
  std::string text;
  for (std::size_t i = 0; i < components.size(); ++i) {
    const bool file_name = i + 1 == components.size();
    if (i > 0)
      text += '/';
    text += shortened(components[i].filled, file_name ? suffix : "");
  }
  if (!stays_inside(text, full_path))
    return shortened(components.back().filled, suffix);  // the file name alone
  return text;
}

std::string join_to_folder(std::string_view folder, std::string text, bool full_path) {
  if (full_path || folder.empty())
    return text;
  std::string path = without_nul(folder);
  if (!path.ends_with('/'))
    path += '/';
  path += text;
  return path;
}

}  // namespace

std::string sanitize_file_name(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  int32_t index = 0;
  while (index < length) {
    const int32_t start = index;
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    if (c < 0) {
      index = start + 1;
      out += '_';
    } else if (is_kept(c)) {
      out.append(
          text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(index - start)));
    } else {
      out += '_';
    }
  }
  return out;
}

std::string build_file_path(std::string_view download_folder, std::string_view file_naming_pattern,
                            const db::Recording& recording) {
  const std::string lower_type = unicode_lower(recording.recording_type);
  const std::string suffix = fmt::format(".{}", extension_for(lower_type));
  const std::string pattern = with_slashes(without_nul(file_naming_pattern));
  const bool full_path = pattern.starts_with('/');
  auto components = fill_components(pattern, token_values(recording, lower_type));
  if (auto& file_name = components.back().filled; !file_name.ends_with(suffix))
    file_name += suffix;
  return join_to_folder(download_folder, relative_text(std::move(components), full_path, suffix),
                        full_path);
}

}  // namespace harvio::downloader
