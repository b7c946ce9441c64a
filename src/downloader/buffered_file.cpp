#include "downloader/buffered_file.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "platform/os_error.hpp"

namespace harvio::downloader {

Result<BufferedFile> BufferedFile::open(const std::filesystem::path& path, Mode mode) {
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
  static_cast<void>(flush());
  ::close(fd_);
  fd_ = -1;
}

Status BufferedFile::write_all(const char* data, std::size_t size) {
  while (size > 0) {
    ssize_t written = ::write(fd_, data, size);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return fail(platform::last_os_error_text());
    }
    if (written == 0)
      return fail("failed to write whole buffer");
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return {};
}

Status BufferedFile::write(std::span<const char> bytes) {
  if (used_ + bytes.size() <= kBufferSize) {
    std::memcpy(buffer_.get() + used_, bytes.data(), bytes.size());
    used_ += bytes.size();
    return {};
  }
  if (auto flushed = flush(); !flushed)
    return flushed;
  if (bytes.size() >= kBufferSize)
    return write_all(bytes.data(), bytes.size());
  std::memcpy(buffer_.get(), bytes.data(), bytes.size());
  used_ = bytes.size();
  return {};
}

Status BufferedFile::flush() {
  if (used_ == 0)
    return {};
  // Whatever happens, the buffer is handed to the system only once.
  std::size_t pending = std::exchange(used_, 0);
  return write_all(buffer_.get(), pending);
}

}  // namespace harvio::downloader
