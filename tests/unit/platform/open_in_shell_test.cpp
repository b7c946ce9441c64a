#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "platform/desktop.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::platform {
namespace {

namespace fs = std::filesystem;

// A default handler of our own for folders and https addresses that writes
// the address it was given to a file. GIO reads the handlers once per process,
// so the whole suite shares one data folder.
class OpenInShellTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    data_ = new test::TempDataDir();
    out_ = data_->root() / "opened.txt";
    fs::create_directories(data_->data_home() / "applications");
    fs::create_directories(data_->config_home());
    test::write_file(data_->data_home() / "applications" / "recorder.desktop",
                     "[Desktop Entry]\nType=Application\nName=Recorder\n"
                     "Exec=/bin/sh -c 'printf %%s \"$1\" > \"" +
                         out_.string() + ".tmp\" && mv \"" + out_.string() + ".tmp\" \"" +
                         out_.string() +
                         "\"' sh %u\n"
                         "MimeType=inode/directory;x-scheme-handler/https;\n");
    test::write_file(data_->config_home() / "mimeapps.list",
                     "[Default Applications]\ninode/directory=recorder.desktop\n"
                     "x-scheme-handler/https=recorder.desktop\n");
  }
  static void TearDownTestSuite() { delete data_; }
  void SetUp() override { fs::remove(out_); }

  std::string opened() {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!fs::exists(out_) && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return test::read_file(out_);
  }

  static inline test::TempDataDir* data_ = nullptr;
  static inline fs::path out_;
};

TEST_F(OpenInShellTest, PathIsOpenedAsAnAbsoluteFileAddress) {
  const auto folder = data_->root() / "my folder";
  fs::create_directories(folder);
  const auto previous = fs::current_path();
  fs::current_path(data_->root());
  auto status = open_in_shell("my folder", OpenKind::path);
  fs::current_path(previous);
  ASSERT_TRUE(status) << status.error();
  // GIO hands a handler of local files the path of a file:// address.
  EXPECT_EQ(opened(), (data_->root() / "my folder").string());
}

TEST_F(OpenInShellTest, WebAddressIsOpenedAsItStands) {
  auto status =
      open_in_shell("https://zoom.example/oauth/authorize?a=1&b=%3A", OpenKind::web_address);
  ASSERT_TRUE(status) << status.error();
  EXPECT_EQ(opened(), "https://zoom.example/oauth/authorize?a=1&b=%3A");
}

// Every system call reads a target up to its first NUL, so the handler would
// get another target than the one asked for.
TEST_F(OpenInShellTest, TargetHoldingANulIsRefusedAndNothingOpens) {
  const auto folder = data_->root() / "shown";
  fs::create_directories(folder);
  std::ofstream(folder / "page.html") << "<p>x</p>";
  const auto nul = std::string(1, '\0');
  struct Case {
    std::string target;
    OpenKind kind;
    std::string text;
  };
  const Case cases[] = {
      {(folder / "page.html").string() + nul + "/x", OpenKind::path,
       "Directory or file does not exist on disk"},
      {folder.string() + nul, OpenKind::path, "Directory or file does not exist on disk"},
      {"https://zoom.example/a" + nul + "b", OpenKind::web_address,
       "The address holds a NUL character"},
  };
  for (const auto& c : cases) {
    auto status = open_in_shell(c.target, c.kind);
    ASSERT_FALSE(status);
    EXPECT_EQ(status.error(), c.text);
  }
  // A handler that was started would have written its file by now.
  std::this_thread::sleep_for(std::chrono::milliseconds(500));
  EXPECT_FALSE(fs::exists(out_));
}

TEST_F(OpenInShellTest, NoHandlerIsAFailureText) {
  auto status = open_in_shell("nosuchscheme://x", OpenKind::web_address);
  ASSERT_FALSE(status);
  EXPECT_FALSE(status.error().empty());
  EXPECT_FALSE(fs::exists(out_));
}

}  // namespace
}  // namespace harvio::platform
