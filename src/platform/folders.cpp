#include "platform/folders.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <iterator>
#include <mutex>

#include "platform/os_error.hpp"
#include "support/utf8.hpp"

namespace harvio::platform {

namespace {

constexpr std::string_view program_folder = "harvio_data";

std::optional<std::filesystem::path> absolute_env(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr || value[0] != '/')
    return std::nullopt;
  return std::filesystem::path(value);
}

bool is_folder(const std::filesystem::path& path) {
  struct stat info {};
  return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

// GLib frees a cached folder text when a reload finds it changed, so reading
// and copying it is serialised here.
std::optional<std::string> glib_download_dir() {
  static std::mutex glib_user_dirs;
  std::lock_guard lock(glib_user_dirs);
  g_reload_user_special_dirs_cache();
  const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (dir == nullptr || dir[0] == '\0')
    return std::nullopt;
  return std::string(dir);
}

}  // namespace

std::optional<std::filesystem::path> data_home() {
  if (auto xdg = absolute_env("XDG_DATA_HOME"))
    return xdg;
  if (auto home = absolute_env("HOME"))
    return *home / ".local" / "share";
  return std::nullopt;
}

Status create_private_folders(const std::filesystem::path& folder) {
  std::filesystem::path prefix;
  for (auto part = folder.begin(); part != folder.end(); ++part) {
    prefix /= *part;
    if (part->empty() || *part == folder.root_path())
      continue;
    if (::mkdir(prefix.c_str(), 0700) == 0)
      continue;
    const int error = errno;
    if (error != EEXIST)
      return fail(os_error_text(error));
    // A file in place of the last folder is reported here; one in place of a
    // parent makes the next mkdir fail with "Not a directory".
    if (std::next(part) == folder.end() && !is_folder(prefix))
      return fail(os_error_text(EEXIST));
  }
  return {};
}

Result<std::filesystem::path> data_folder(std::string_view no_data_home_text) {
  const auto home = data_home();
  if (!home)
    return fail(std::string(no_data_home_text));
  auto folder = *home / program_folder;
  if (auto created = create_private_folders(folder); !created)
    return fail(std::move(created.error()));
  return folder;
}

std::string default_download_folder() {
  if (auto downloads = glib_download_dir())
    return to_utf8_lossy(*downloads);
  if (auto home = absolute_env("HOME"))
    return to_utf8_lossy(home->native());
  return ".";
}

}  // namespace harvio::platform
