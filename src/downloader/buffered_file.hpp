#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <span>

#include "support/result.hpp"

namespace harvio::downloader {

// The target file of one download: one descriptor and one write buffer.
// Small chunks are gathered in the buffer; a large chunk (kDirectWrite bytes
// or more) or one that does not fit is never copied: it goes out straight
// from the caller's memory, together with what is gathered, in one writev.
// Failures are the system's text ("No space left on device (os error 28)");
// a write that accepts no bytes fails with "failed to write whole buffer".
// The destructor writes out what is buffered (a failure there is ignored, as
// the download has already failed) and closes the file.
class BufferedFile {
 public:
  enum class Mode { append, rewrite };

  static Result<BufferedFile> open(const std::filesystem::path& path, Mode mode);

  BufferedFile(BufferedFile&& other) noexcept;
  BufferedFile& operator=(BufferedFile&& other) noexcept;
  BufferedFile(const BufferedFile&) = delete;
  BufferedFile& operator=(const BufferedFile&) = delete;
  ~BufferedFile();

  Status write(std::span<const char> bytes);

  // Writes out the buffer. Called, and checked, before a download is
  // recorded as completed or paused: a full disk often shows only here.
  Status flush();

  static constexpr std::size_t kBufferSize = 256 * 1024;
  static constexpr std::size_t kDirectWrite = 64 * 1024;

 private:
  explicit BufferedFile(int fd);
  // The buffered bytes, then `bytes`, retried until all is written.
  Status write_out(std::span<const char> bytes);
  void close_quietly() noexcept;

  int fd_ = -1;
  std::unique_ptr<char[]> buffer_;
  std::size_t used_ = 0;
};

}  // namespace harvio::downloader
