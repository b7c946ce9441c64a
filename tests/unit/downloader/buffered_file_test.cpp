/*
 * Checks BufferedFile, which gathers writes and passes them on to a file opened either to append
 * or to rewrite. Content is checked after an explicit flush or after the object is destroyed, and
 * each failure is checked by its OS error text. Every test works in its own temporary folder.
 */
#include "downloader/buffered_file.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace harvio::downloader {
namespace {

namespace fs = std::filesystem;

// Reads the file back as raw bytes, to compare with everything that was written.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream content;
  content << in.rdbuf();
  return content.str();
}

class BufferedFileTest : public testing::Test {
 protected:
  void SetUp() override {
    // The process id plus the test name keeps parallel runs and tests apart; TearDown deletes the
    // folder.
    folder_ =
        fs::temp_directory_path() / ("harvio-buffered-" + std::to_string(::getpid()) + "-" +
                                     testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path folder_;
};

TEST_F(BufferedFileTest, SmallAndLargeChunksArriveInOrder) {
  const auto path = folder_ / "out.bin";
  std::string expected;
  {
    auto file = BufferedFile::open(path, BufferedFile::Mode::rewrite);
    ASSERT_TRUE(file) << file.error();
    const std::string small(1000, 's');
    const std::string large(BufferedFile::kBufferSize + 17, 'L');
    const std::string direct(BufferedFile::kDirectWrite, 'D');
    // Small chunks held in the buffer sit between chunks just over kBufferSize and chunks of
    // kDirectWrite size, so byte order must hold across every kind of write.
    for (const auto* chunk : {&small, &large, &small, &small, &large, &direct, &small, &direct}) {
      ASSERT_TRUE(file->write(*chunk));
      expected += *chunk;
    }
    ASSERT_TRUE(file->flush());
  }
  EXPECT_EQ(read_all(path), expected);
}

TEST_F(BufferedFileTest, AppendKeepsAndRewriteEmptiesTheFile) {
  const auto path = folder_ / "part.bin";
  // Four bytes that append must keep and rewrite must throw away.
  std::ofstream(path, std::ios::binary) << "0123";
  {
    auto file = BufferedFile::open(path, BufferedFile::Mode::append);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(std::string_view("4567")));
  }  // closing writes out the buffer
  EXPECT_EQ(read_all(path), "01234567");
  {
    auto file = BufferedFile::open(path, BufferedFile::Mode::rewrite);
    ASSERT_TRUE(file);
    ASSERT_TRUE(file->write(std::string_view("ab")));
  }
  EXPECT_EQ(read_all(path), "ab");
}

TEST_F(BufferedFileTest, AFullDiskShowsAtTheFlush) {
  // /dev/full opens fine and fails only on write, so the short write stays in the buffer and
  // succeeds; the ENOSPC text first appears at the flush.
  auto file = BufferedFile::open("/dev/full", BufferedFile::Mode::rewrite);
  ASSERT_TRUE(file) << file.error();
  EXPECT_TRUE(file->write(std::string_view("fits in the buffer")));
  auto flushed = file->flush();
  ASSERT_FALSE(flushed);
  EXPECT_EQ(flushed.error(), "No space left on device (os error 28)");
}

TEST_F(BufferedFileTest, OpeningInAMissingFolderGivesTheSystemText) {
  // Opening does not create a missing parent folder, so errno 2 comes back as its text.
  auto file = BufferedFile::open(folder_ / "missing" / "x", BufferedFile::Mode::rewrite);
  ASSERT_FALSE(file);
  EXPECT_EQ(file.error(), "No such file or directory (os error 2)");
}

}  // namespace
}  // namespace harvio::downloader
