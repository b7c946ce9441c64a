#include "security/key_file.hpp"

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/rand.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "platform/folders.hpp"
#include "platform/os_error.hpp"
#include "support/unique_fd.hpp"

namespace harvio::security {

namespace {

namespace fs = std::filesystem;
using platform::last_os_error_text;

// Closes `fd` now and reports the close's own failure (a deferred write error).
Status close_now(UniqueFd& fd) {
  if (::close(fd.release()) != 0)
    return fail(last_os_error_text());
  return {};
}

std::string wrong_length_text(std::uint64_t length) {
  return "Key file has " + std::to_string(length) + " bytes, expected " +
         std::to_string(sizeof(Key));
}

// The length of the open file, or `fallback` when it cannot be had.
std::uint64_t size_of(int fd, std::uint64_t fallback) {
  struct stat info {};
  if (::fstat(fd, &info) != 0 || info.st_size < 0)
    return fallback;
  return static_cast<std::uint64_t>(info.st_size);
}

constexpr std::string_view not_regular_text = "Key file is not a regular file";

// A folder is let through to the read, which answers the system's text for it.
bool readable_kind(mode_t mode) {
  return S_ISREG(mode) || S_ISDIR(mode);
}

// True when `.key` itself does not exist; an error text when it cannot be
// examined (a dangling or looping link included), or is a FIFO, a socket or a
// device, which are never opened, so a FIFO cannot block the caller.
Result<bool> examine_key_path(const fs::path& path) {
  struct stat info {};
  if (::lstat(path.c_str(), &info) != 0) {
    if (errno == ENOENT)
      return true;
    return fail(last_os_error_text());
  }
  if (S_ISLNK(info.st_mode) && ::stat(path.c_str(), &info) != 0)
    return fail(last_os_error_text());
  if (!readable_kind(info.st_mode))
    return fail(std::string(not_regular_text));
  return false;
}

// Opens an examined key path without blocking, and checks again what was
// opened, since the path may have been replaced after its examination.
Result<std::optional<UniqueFd>> open_key_file(const fs::path& path) {
  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
  if (!fd) {
    const std::string opened = last_os_error_text();
    auto missing = examine_key_path(path);
    if (missing && *missing)
      return std::nullopt;  // removed since the examination
    return fail(missing ? opened : missing.error());
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0)
    return fail(last_os_error_text());
  if (!readable_kind(info.st_mode))
    return fail(std::string(not_regular_text));
  return std::optional<UniqueFd>(std::move(fd));
}

// The key of an open file that holds exactly 32 bytes. A file of another
// length fails: what it holds may be the key cut short for a moment, and a
// new key would lose every value sealed under the old one.
Result<Key> read_whole_key(int fd) {
  // One byte beyond the key tells a longer file apart.
  std::uint8_t buffer[sizeof(Key) + 1];
  std::size_t filled = 0;
  while (filled < sizeof buffer) {
    const ssize_t got = ::read(fd, buffer + filled, sizeof buffer - filled);
    if (got < 0 && errno == EINTR)
      continue;
    if (got < 0)
      return fail(last_os_error_text());
    if (got == 0)
      break;
    filled += static_cast<std::size_t>(got);
  }
  if (filled != sizeof(Key)) {
    OPENSSL_cleanse(buffer, sizeof buffer);
    return fail(wrong_length_text(filled < sizeof(Key) ? filled : size_of(fd, filled)));
  }
  Key key{};
  std::copy(buffer, buffer + sizeof(Key), key.begin());
  OPENSSL_cleanse(buffer, sizeof buffer);
  return key;
}

// The key; none only when `.key` does not exist. Every other failure fails,
// so that a look-up that went wrong never leads to a new key over the old one.
Result<std::optional<Key>> read_key(const fs::path& path) {
  auto missing = examine_key_path(path);
  if (!missing)
    return fail(std::move(missing.error()));
  if (*missing)
    return std::nullopt;
  auto opened = open_key_file(path);
  if (!opened)
    return fail(std::move(opened.error()));
  if (!*opened)
    return std::nullopt;
  return read_whole_key((*opened)->get());
}

Status write_all(int fd, std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    const ssize_t put = ::write(fd, bytes.data(), bytes.size());
    if (put < 0 && errno == EINTR)
      continue;
    if (put < 0)
      return fail(last_os_error_text());
    bytes = bytes.subspan(static_cast<std::size_t>(put));
  }
  return {};
}

// Writes the key to a fresh temporary file and renames it into place, so the
// key file is always either the old one or the whole new one, also after a
// power cut. Runs under the key lock only, so the temporary name is ours.
Status replace_key_file(const fs::path& folder, const fs::path& key_path, const Key& key,
                        const FolderSync& sync_folder) {
  const fs::path temp = folder / ".key.tmp";
  if (::unlink(temp.c_str()) != 0 && errno != ENOENT)
    return fail(last_os_error_text());
  UniqueFd fd(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (!fd)
    return fail(last_os_error_text());
  auto written = write_all(fd.get(), key);
  if (written && ::fsync(fd.get()) != 0)
    written = fail(last_os_error_text());
  if (written)
    written = close_now(fd);
  if (written && ::rename(temp.c_str(), key_path.c_str()) != 0)
    written = fail(last_os_error_text());
  if (!written) {
    ::unlink(temp.c_str());
    return written;
  }
  // The renamed key is in use from here on, whatever the sync answers: failing
  // now would hand a caller an error for a key that the next call reads.
  (void)sync_folder(folder);
  return {};
}

// An exclusive flock on ".key.lock": it excludes other processes and, since
// every caller opens the file anew, other threads of this process as well.
Result<UniqueFd> lock_key(const fs::path& folder) {
  const fs::path lock_path = folder / ".key.lock";
  UniqueFd fd(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600));
  if (!fd)
    return fail(last_os_error_text());
  while (::flock(fd.get(), LOCK_EX) != 0) {
    if (errno != EINTR)
      return fail(last_os_error_text());
  }
  return fd;
}

constexpr std::string_view no_data_home_text = "Could not find config directory";

}  // namespace

Status fsync_folder(const fs::path& folder) {
  UniqueFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (!fd)
    return fail(last_os_error_text());
  if (::fsync(fd.get()) != 0)
    return fail(last_os_error_text());
  return {};
}

Status check_key_file() {
  const auto folder = platform::data_folder(no_data_home_text);
  if (!folder)
    return fail(folder.error());
  auto existing = read_key(*folder / ".key");
  if (!existing)
    return fail(std::move(existing.error()));
  if (*existing)
    OPENSSL_cleanse((*existing)->data(), (*existing)->size());
  return {};
}

Result<Key> get_or_create_key() {
  return get_or_create_key(fsync_folder);
}

Result<Key> get_or_create_key(const FolderSync& sync_folder) {
  const auto folder = platform::data_folder(no_data_home_text);
  if (!folder)
    return fail(folder.error());
  const fs::path key_path = *folder / ".key";
  auto existing = read_key(key_path);
  if (!existing)
    return fail(std::move(existing.error()));
  if (*existing)
    return **existing;

  // Missing: decide again under the lock, so that callers who raced here all
  // take the key that the first of them wrote.
  auto lock = lock_key(*folder);
  if (!lock)
    return fail(std::move(lock.error()));
  existing = read_key(key_path);
  if (!existing)
    return fail(std::move(existing.error()));
  if (*existing)
    return **existing;
  Key key{};
  if (RAND_bytes(key.data(), static_cast<int>(key.size())) != 1)
    return fail("Could not draw random bytes for the key");
  if (auto replaced = replace_key_file(*folder, key_path, key, sync_folder); !replaced) {
    OPENSSL_cleanse(key.data(), key.size());
    return fail(std::move(replaced.error()));
  }
  return key;
}

}  // namespace harvio::security
