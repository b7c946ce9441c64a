#include "commands/desktop_commands.hpp"

#include <filesystem>
#include <system_error>

#include "support/utf8.hpp"

namespace harvio::commands {

Status open_file_path(const std::string& path, platform::Desktop& desktop) {
  namespace fs = std::filesystem;
  if (path.find('\0') != std::string::npos)
    return fail(std::string(kNotOnDisk));
  fs::path target(path);
  std::error_code ec;
  // Anything that exists and is not a folder counts as a file.
  const auto found = fs::status(target, ec);
  if (fs::exists(found) && !fs::is_directory(found))
    target = target.parent_path();
  if (!fs::exists(fs::status(target, ec)))
    return fail(std::string(kNotOnDisk));
  return desktop.open(to_utf8_lossy(target.native()), platform::OpenKind::path);
}

}  // namespace harvio::commands
