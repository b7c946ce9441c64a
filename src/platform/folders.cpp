#include "platform/folders.hpp"

#include <glib.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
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

namespace {

// The folder and every missing parent, made from the outermost missing one
// inwards; a folder that already exists is one stat.
Status make_folders(const std::filesystem::path& folder, mode_t mode) {
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0)
    return S_ISDIR(info.st_mode) ? Status{} : fail(os_error_text(EEXIST));
  if (errno != ENOENT)
    return fail(last_os_error_text());
  const auto parent = folder.parent_path();
  if (!parent.empty() && parent != folder) {
    if (auto made = make_folders(parent, mode); !made)
      return made;
  }
  if (::mkdir(folder.c_str(), mode) == 0)
    return {};
  const int error = errno;
  // Another thread may have made it meanwhile.
  if (error == EEXIST && is_folder(folder))
    return {};
  return fail(os_error_text(error));
}

// Without the trailing separator, whose empty file name would stand for the
// folder itself.
std::filesystem::path without_trailing_separator(const std::filesystem::path& folder) {
  return folder.has_filename() || !folder.has_relative_path() ? folder : folder.parent_path();
}

}  // namespace

Status create_private_folders(const std::filesystem::path& folder) {
  return make_folders(without_trailing_separator(folder), 0700);
}

Status create_folders(const std::filesystem::path& folder) {
  return make_folders(without_trailing_separator(folder), 0777);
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
