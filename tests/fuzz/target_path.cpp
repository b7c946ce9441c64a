// build_file_path keeps a file inside the download folder: for a pattern that
// is no full path, the path is the folder, a "/", then levels of which none is
// "..", and none begins with "/" when the folder is empty. Every level it
// makes is at most 255 bytes, and the path holds no NUL byte.
// Input: one field a line: folder, pattern, meeting name, meeting id, file id,
// start time, recording type.
#include "downloader/target_path.hpp"

#include <fmt/format.h>

#include <string>

#include "db/records.hpp"
#include "invariant.hpp"

namespace {

using harvio::fuzz::broken;

// The longest file or folder name the file systems of Linux accept, in bytes.
constexpr std::size_t kMaxLevelBytes = 255;

std::string folder_prefix(std::string_view folder) {
  std::string prefix(folder);
  for (char& c : prefix) {
    if (c == '\0')
      c = '_';
  }
  if (!prefix.ends_with('/'))
    prefix += '/';
  return prefix;
}

bool is_full_path(std::string_view pattern) {
  return !pattern.empty() && (pattern.front() == '/' || pattern.front() == '\\');
}

void check_levels(std::string_view below, std::string_view path, bool relative) {
  std::size_t start = 0;
  while (start <= below.size()) {
    const auto slash = below.find('/', start);
    const auto level = below.substr(start, slash == std::string_view::npos ? slash : slash - start);
    if (level.size() > kMaxLevelBytes)
      broken("every level is at most 255 bytes", fmt::format("{} bytes in {}", level.size(), path));
    if (relative && level == "..")
      broken("the path stays inside the download folder", std::string(path));
    if (slash == std::string_view::npos)
      return;
    start = slash + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto fields = harvio::fuzz::fields_of(harvio::fuzz::text_of(data, size), 7);
  const auto folder = fields[0];
  const auto pattern = fields[1];
  harvio::db::Recording recording;
  recording.meeting_name = fields[2];
  recording.meeting_id = fields[3];
  recording.id = fields[4];
  recording.start_time = fields[5];
  recording.recording_type = fields[6];

  const auto path = harvio::downloader::build_file_path(folder, pattern, recording);
  if (path.find('\0') != std::string::npos)
    broken("the path holds no NUL byte");
  if (is_full_path(pattern)) {
    check_levels(path, path, false);
    return 0;
  }
  std::string_view below = path;
  if (!folder.empty()) {
    const auto prefix = folder_prefix(folder);
    if (!below.starts_with(prefix))
      broken("the path begins with the download folder", fmt::format("{} in {}", path, prefix));
    below.remove_prefix(prefix.size());
  } else if (below.starts_with('/')) {
    broken("a relative pattern without a folder makes a relative path", path);
  }
  check_levels(below, path, true);
  return 0;
}
