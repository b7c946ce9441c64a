/*
 * Walks up from the path to its nearest existing ancestor and asks statvfs for the space that
 * volume still offers the calling user.
 */
#include "platform/free_space.hpp"

#include <sys/statvfs.h>

#include <system_error>

namespace harvio::platform {

std::optional<std::uint64_t> get_free_space(const std::filesystem::path& path) {
  std::filesystem::path current = path;
  std::error_code error;
  while (!std::filesystem::exists(std::filesystem::status(current, error)) &&
         current.has_relative_path()) {
    current = current.parent_path();
  }
  // A relative path with no existing part ends empty, e.g. a/b gives a and then nothing, and the
  // current directory is asked instead.
  if (current.empty())
    current = ".";
  struct statvfs volume {};
  if (::statvfs(current.c_str(), &volume) != 0)
    return std::nullopt;
  return static_cast<std::uint64_t>(volume.f_bavail) * static_cast<std::uint64_t>(volume.f_frsize);
}

}  // namespace harvio::platform
