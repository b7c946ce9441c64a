/*
 * Collects a download's bytes in a heap buffer and writes them to one descriptor with writev, so
 * the buffered bytes and an oversized chunk go out together in one call. `open` creates or reopens
 * the file, either appending or truncating. `write` copies into the buffer or calls `write_out`,
 * and `flush` sends whatever is buffered. A moved-from object holds descriptor -1, so its
 * destructor does nothing.
 */
#include "downloader/buffered_file.hpp"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os_error.hpp"

namespace harvio::downloader {

Result<BufferedFile> BufferedFile::open(const std::filesystem::path& path, Mode mode) {
  // Mode::append keeps the bytes already on disk for a resume, and Mode::rewrite truncates them;
  // in both modes a missing file is created.
  int flags = O_WRONLY | O_CREAT | O_CLOEXEC | (mode == Mode::append ? O_APPEND : O_TRUNC);
  int fd = ::open(path.c_str(), flags, 0666);
  if (fd < 0)
    return fail(platform::last_os_error_text());
  return BufferedFile(fd);
}

BufferedFile::BufferedFile(int fd) : fd_(fd), buffer_(new char[kBufferSize]) {}

BufferedFile::BufferedFile(BufferedFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      buffer_(std::move(other.buffer_)),
      used_(std::exchange(other.used_, 0)) {}

BufferedFile& BufferedFile::operator=(BufferedFile&& other) noexcept {
  if (this != &other) {
    // The descriptor this object already holds is flushed and closed first, so it is not leaked
    // when it is overwritten.
    close_quietly();
    fd_ = std::exchange(other.fd_, -1);
    buffer_ = std::move(other.buffer_);
    used_ = std::exchange(other.used_, 0);
  }
  return *this;
}

BufferedFile::~BufferedFile() {
  close_quietly();
}

void BufferedFile::close_quietly() noexcept {
  if (fd_ < 0)
    return;
  // The flush result is dropped because there is no caller left to tell.
  static_cast<void>(flush());
  ::close(fd_);
  fd_ = -1;
}

Status BufferedFile::write_out(std::span<const char> bytes) {
  // Whatever happens, the buffer is handed to the system only once.
  const std::size_t pending = std::exchange(used_, 0);
  iovec parts[2] = {{buffer_.get(), pending}, {const_cast<char*>(bytes.data()), bytes.size()}};
  // With nothing buffered, the first iovec is skipped and only the caller's bytes are written.
  iovec* next = pending > 0 ? parts : parts + 1;
  int count = pending > 0 ? 2 : 1;
  while (count > 0) {
    // An empty part, such as the caller's span when `flush` calls with {}, is stepped over,
    // because writev would write nothing for it.
    if (next->iov_len == 0) {
      ++next;
      --count;
      continue;
    }
    ssize_t written = ::writev(fd_, next, count);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return fail(platform::last_os_error_text());
    }
    if (written == 0)
      return fail("failed to write whole buffer");
    auto left = static_cast<std::size_t>(written);
    // Skips every part that was written completely. For example, with 100 buffered bytes and 50
    // new ones, a write of 120 drops the first part and leaves left = 20 for the second.
    while (count > 0 && left >= next->iov_len) {
      left -= next->iov_len;
      ++next;
      --count;
    }
    if (count > 0) {
      // Moves the start of a partly written part forward, so the next writev continues where this
      // one stopped.
      next->iov_base = static_cast<char*>(next->iov_base) + left;
      next->iov_len -= left;
    }
  }
  return {};
}

Status BufferedFile::write(std::span<const char> bytes) {
  // For example, with 200 KiB buffered, a 60 KiB chunk would make 260 KiB, which is more than 256
  // KiB, so it is written together with the buffer.
  if (bytes.size() >= kDirectWrite || used_ + bytes.size() > kBufferSize)
    return write_out(bytes);
  std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
  used_ += bytes.size();
  return {};
}

Status BufferedFile::flush() {
  if (used_ == 0)
    return {};
  return write_out({});
}

}  // namespace harvio::downloader
