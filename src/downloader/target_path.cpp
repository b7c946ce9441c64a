#include "downloader/target_path.hpp"

#include <fmt/format.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <array>
#include <cstdint>
#include <optional>
#include <utility>

#include "db/records.hpp"

namespace harvio::downloader {

namespace {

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

std::string lower_case(std::string_view text) {
  std::string out;
  icu::UnicodeString::fromUTF8(icu::StringPiece(text.data(), static_cast<int32_t>(text.size())))
      .toLower(icu::Locale::getRoot())
      .toUTF8String(out);
  return out;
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

std::string fill_tokens(std::string_view pattern, const db::Recording& recording,
                        std::string_view lower_type) {
  const std::string_view start = recording.start_time;
  const auto month_number = date_part(start, 5, 2, "05");
  std::string type_text = sanitize_file_name(lower_type);
  for (char& c : type_text) {
    if (c == ' ')
      c = '_';
  }
  const std::pair<std::string_view, std::string> tokens[] = {
      {"{yyyy}", sanitize_file_name(date_part(start, 0, 4, "2026"))},
      {"{mm}", std::string(month_name(month_number))},
      {"{month_num}", sanitize_file_name(month_number)},
      {"{dd}", sanitize_file_name(date_part(start, 8, 2, "28"))},
      {"{meeting_name}", sanitize_file_name(recording.meeting_name)},
      {"{meeting_id}", sanitize_file_name(recording.meeting_id)},
      {"{recording_type}", std::move(type_text)},
      {"{id}", sanitize_file_name(recording.id)},
  };
  std::string filled(pattern);
  for (const auto& [token, value] : tokens)
    filled = replace_all(filled, token, value);
  return filled;
}

std::string join_to_folder(std::string_view folder, std::string filled) {
  for (char& c : filled) {
    if (c == '\\')
      c = '/';
  }
  if (filled.starts_with('/') || folder.empty())
    return filled;
  std::string path(folder);
  if (!path.ends_with('/'))
    path += '/';
  path += filled;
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
  const std::string lower_type = lower_case(recording.recording_type);
  const std::string_view extension = extension_for(lower_type);
  std::string filled = fill_tokens(file_naming_pattern, recording, lower_type);
  const std::string suffix = fmt::format(".{}", extension);
  if (!filled.ends_with(suffix))
    filled += suffix;
  return join_to_folder(download_folder, std::move(filled));
}

}  // namespace harvio::downloader
