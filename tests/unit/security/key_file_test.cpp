#include "security/key_file.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::security {
namespace {

namespace fs = std::filesystem;
using test::error_of;

mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

std::string as_text(const Key& key) {
  return std::string(key.begin(), key.end());
}

class KeyFile : public ::testing::Test {
 protected:
  test::TempDataDir dir_;
};

TEST_F(KeyFile, IsMadeOncePrivateAndThenReused) {
  auto first = get_or_create_key();
  ASSERT_TRUE(first) << first.error();
  EXPECT_EQ(test::read_file(dir_.key_path()), as_text(*first));
  EXPECT_EQ(mode_of(dir_.key_path()), 0600u);
  EXPECT_EQ(mode_of(dir_.data_folder()), 0700u);
  EXPECT_EQ(get_or_create_key(), first);

  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir_.data_folder()))
    names.insert(entry.path().filename().string());
  EXPECT_EQ(names, (std::set<std::string>{".key", ".key.lock"}));
}

TEST_F(KeyFile, OfTheWrongLengthFailsEveryUseAndIsKept) {
  const auto kept = get_or_create_key();
  ASSERT_TRUE(kept) << kept.error();
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  const std::string key = as_text(*kept);
  for (const std::string& broken : {std::string(), key.substr(0, 31), key + "\n", key + key}) {
    test::write_file(dir_.key_path(), broken);
    const std::string expected =
        "Key file has " + std::to_string(broken.size()) + " bytes, expected 32";
    EXPECT_EQ(error_of(get_or_create_key()), expected);
    EXPECT_EQ(error_of(check_key_file()), expected);
    EXPECT_EQ(error_of(encrypt("x")), expected);
    EXPECT_EQ(error_of(decrypt(*sealed)), expected);
    EXPECT_EQ(test::read_file(dir_.key_path()), broken);
    EXPECT_FALSE(fs::exists(dir_.data_folder() / ".key.tmp"));
  }
  test::write_file(dir_.key_path(), key);
  EXPECT_EQ(decrypt(*sealed), "token");
}

TEST_F(KeyFile, ThatCannotBeReadGivesTheSystemsText) {
  fs::create_directories(dir_.key_path());
  EXPECT_EQ(error_of(get_or_create_key()), "Is a directory (os error 21)");
  EXPECT_EQ(error_of(encrypt("x")), "Is a directory (os error 21)");
}

TEST_F(KeyFile, IsCheckedWithoutBeingMade) {
  EXPECT_TRUE(check_key_file());
  EXPECT_FALSE(fs::exists(dir_.key_path()));
  fs::create_directories(dir_.key_path());
  EXPECT_EQ(error_of(check_key_file()), "Is a directory (os error 21)");
}

TEST_F(KeyFile, AFolderThatRefusesToSyncStillGetsTheRenamedKey) {
  std::vector<fs::path> synced;
  const FolderSync refuse = [&synced](const fs::path& folder) -> Status {
    synced.push_back(folder);
    return fail("Invalid argument (os error 22)");
  };
  auto key = get_or_create_key(refuse);
  ASSERT_TRUE(key) << key.error();
  EXPECT_EQ(synced, std::vector<fs::path>{dir_.data_folder()});
  EXPECT_EQ(test::read_file(dir_.key_path()), as_text(*key));
  EXPECT_FALSE(fs::exists(dir_.data_folder() / ".key.tmp"));
  // The key in place is the one answered, and reading it syncs nothing.
  EXPECT_EQ(get_or_create_key(refuse), key);
  EXPECT_EQ(synced.size(), 1u);
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  EXPECT_EQ(decrypt(*sealed), "token");
}

TEST_F(KeyFile, FolderSyncGivesTheSystemsText) {
  EXPECT_TRUE(fsync_folder(dir_.root()));
  EXPECT_EQ(error_of(fsync_folder(dir_.root() / "missing")),
            "No such file or directory (os error 2)");
}

TEST_F(KeyFile, RacingThreadsEndUpWithOneKey) {
  for (int round = 0; round < 20; ++round) {
    fs::remove(dir_.key_path());
    std::vector<Result<Key>> keys(8);
    {
      std::vector<std::jthread> threads;
      for (auto& key : keys)
        threads.emplace_back([&key] { key = get_or_create_key(); });
    }
    const std::string stored = test::read_file(dir_.key_path());
    for (const auto& key : keys) {
      ASSERT_TRUE(key) << key.error();
      EXPECT_EQ(as_text(*key), stored) << "round " << round;
    }
  }
}

TEST_F(KeyFile, RacingProcessesEndUpWithOneKey) {
  for (int round = 0; round < 5; ++round) {
    fs::remove(dir_.key_path());
    std::vector<std::pair<pid_t, int>> children;
    for (int i = 0; i < 6; ++i) {
      int pipe_fds[2];
      ASSERT_EQ(::pipe(pipe_fds), 0);
      const pid_t pid = ::fork();
      ASSERT_GE(pid, 0);
      if (pid == 0) {
        ::close(pipe_fds[0]);
        auto key = get_or_create_key();
        const std::string text = key ? encode_hex(*key) : "error";
        const bool sent =
            ::write(pipe_fds[1], text.data(), text.size()) == static_cast<ssize_t>(text.size());
        ::_exit(sent ? 0 : 1);
      }
      ::close(pipe_fds[1]);
      children.emplace_back(pid, pipe_fds[0]);
    }
    std::set<std::string> answers;
    for (const auto& [pid, fd] : children) {
      std::string text(64, '\0');
      const ssize_t got = ::read(fd, text.data(), text.size());
      ::close(fd);
      int status = 0;
      ::waitpid(pid, &status, 0);
      text.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
      answers.insert(text);
    }
    const std::string stored = test::read_file(dir_.key_path());
    const std::vector<std::uint8_t> bytes(stored.begin(), stored.end());
    EXPECT_EQ(answers, (std::set<std::string>{encode_hex(bytes)})) << "round " << round;
  }
}

}  // namespace
}  // namespace harvio::security
