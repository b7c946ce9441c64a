#pragma once

#include <string>
#include <string_view>

namespace harvio::db {
struct Recording;
}

namespace harvio::downloader {

// The target path of a recording file: `file_naming_pattern` with its eight
// tokens filled from the row ({yyyy} {mm} {month_num} {dd} {meeting_name}
// {meeting_id} {recording_type} {id}), the extension the recording type calls
// for, joined to `download_folder`. A NUL in the folder or the pattern becomes
// "_" and every backslash of the pattern becomes "/"; a pattern that then
// begins with "/" is a full path and replaces the folder, whatever the values
// hold. A component that the values leave empty, and one that is "." or ".."
// whoever wrote it, is dropped, so that no pattern and no value leads out of
// the folder (checked on the result); one over 255 bytes is cut to fit, with "~" and a hash of the
// whole component before the extension. Pure: reads no file, setting or clock; cannot fail.
std::string build_file_path(std::string_view download_folder, std::string_view file_naming_pattern,
                            const db::Recording& recording);

// The text with every character that is not alphanumeric (Unicode Alphabetic,
// or a numeral of Nd, Nl, No) nor a space, hyphen or underscore replaced by
// one underscore; so the same number of characters. Each byte of an invalid
// UTF-8 sequence counts as one character and becomes an underscore.
std::string sanitize_file_name(std::string_view text);

}  // namespace harvio::downloader
