/*
 * Tests the on-disk key behind the cipher. get_or_create_key makes a 32-byte key once in the data
 * folder and answers that same key afterwards, while check_key_file examines the key without
 * making it. encrypt and decrypt report the same key failures. The helpers build hostile key paths
 * such as links, FIFOs, sockets and unsearchable folders, and drop root's permission overrides so
 * those paths fail as they would for a user. They also bound each call in time, so a blocking open
 * fails the test instead of hanging it.
 */
#include "security/key_file.hpp"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <functional>
#include <future>
#include <set>
#include <thread>

#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"
#include "support/unique_fd.hpp"

namespace harvio::security {
namespace {

namespace fs = std::filesystem;
using test::error_of;

// Masks off the file-type bits so only the permission bits are compared.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// Copies the key's bytes into a string to compare with the file read back as text.
std::string as_text(const Key& key) {
  return std::string(key.begin(), key.end());
}

class KeyFile : public ::testing::Test {
 protected:
  test::TempDataDir dir_;
};

// Takes the file-permission overrides out of this thread's effective
// capabilities (and of threads it starts), so that a folder without search
// permission refuses root as it refuses a user; puts them back at its end.
class WithoutPermissionOverrides {
 public:
  WithoutPermissionOverrides() {
    // If the current capabilities cannot be read, nothing is dropped and the destructor restores
    // nothing.
    if (::syscall(SYS_capget, &header_, saved_) != 0)
      return;
    // Version 3 capabilities come as two 32-bit words; both override capabilities are numbered
    // below 32, so they sit in word 0.
    __user_cap_data_struct reduced[2];
    std::memcpy(reduced, saved_, sizeof reduced);
    reduced[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH));
    // Only a successful capset sets dropped_, so the saved set is written back only when this
    // object changed it.
    dropped_ = ::syscall(SYS_capset, &header_, reduced) == 0;
  }
  WithoutPermissionOverrides(const WithoutPermissionOverrides&) = delete;
  WithoutPermissionOverrides& operator=(const WithoutPermissionOverrides&) = delete;
  ~WithoutPermissionOverrides() {
    if (dropped_)
      ::syscall(SYS_capset, &header_, saved_);
  }

 private:
  // Pid 0 in the header means the calling thread.
  __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
  __user_cap_data_struct saved_[2]{};
  bool dropped_ = false;
};

// Answers `call`, made on a thread of its own. A call still blocked after
// 5 s fails the test and is released by opening `fifo` for writing, so that
// the suite does not hang on a key file that is a FIFO.
template <class T>
T without_blocking(const fs::path& fifo, const std::function<T()>& call) {
  using namespace std::chrono_literals;
  auto answer = std::async(std::launch::async, call);
  if (answer.wait_for(5s) == std::future_status::ready)
    return answer.get();
  ADD_FAILURE() << "blocked on " << fifo;
  // A non-blocking open for writing fails while no reader has the FIFO open, so this retries every
  // 100 ms until the stuck reader's open completes; the writer closes at once, letting the reader
  // see end of file.
  while (answer.wait_for(100ms) != std::future_status::ready)
    UniqueFd writer(::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC));
  return answer.get();
}

void make_socket(const fs::path& path) {
  UniqueFd fd(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  // The path and its NUL must fit in sun_path, or strcpy would write past it.
  ASSERT_LT(path.native().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, path.c_str());
  // Binding leaves a socket file at the path, which stays after the descriptor closes at scope
  // end.
  ASSERT_EQ(::bind(fd.get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
}

// What a path is, without following a link: its kind, a link's target and
// a file's length (never its bytes, which may be a key).
std::string what_is_at(const fs::path& path) {
  const auto kind = fs::symlink_status(path).type();
  if (kind == fs::file_type::symlink)
    return "link to " + fs::read_symlink(path).string();
  if (kind == fs::file_type::regular)
    return "file of " + std::to_string(fs::file_size(path)) + " bytes";
  return "kind " + std::to_string(static_cast<int>(kind));
}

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
  // Only the key and its lock file remain: creation leaves no temporary file behind.
  EXPECT_EQ(names, (std::set<std::string>{".key", ".key.lock"}));
}

TEST_F(KeyFile, OfTheWrongLengthFailsEveryUseAndIsKept) {
  const auto kept = get_or_create_key();
  ASSERT_TRUE(kept) << kept.error();
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  const std::string key = as_text(*kept);
  // Lengths 0, 31, 33 and 64 are each refused with their byte count, whatever the bytes are.
  for (const std::string& broken : {std::string(), key.substr(0, 31), key + "\n", key + key}) {
    test::write_file(dir_.key_path(), broken);
    const std::string expected =
        "Key file has " + std::to_string(broken.size()) + " bytes, expected 32";
    EXPECT_EQ(error_of(get_or_create_key()), expected);
    EXPECT_EQ(error_of(check_key_file()), expected);
    EXPECT_EQ(error_of(encrypt("x")), expected);
    EXPECT_EQ(error_of(decrypt(*sealed)), expected);
    // The refused file is left byte for byte; it is never replaced by a new key.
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

// A key path that exists but cannot be examined, or is no file that can be
// read without blocking, is never taken for a missing key.
TEST_F(KeyFile, ThatCannotBeExaminedFailsEveryUseAndIsKept) {
  const fs::path locked = dir_.root() / "locked";
  struct Case {
    std::string_view name;
    std::function<void(const fs::path& key)> make;
    std::string_view text;
  };
  const Case cases[] = {
      {"dangling link", [](const fs::path& key) { fs::create_symlink("gone", key); },
       "No such file or directory (os error 2)"},
      {"link loop", [](const fs::path& key) { fs::create_symlink(".key", key); },
       "Too many levels of symbolic links (os error 40)"},
      {"link into a folder that cannot be searched",
       [&locked](const fs::path& key) {
         // Owner read and write without execute: the folder can be listed but not searched, so the
         // link through it fails with EACCES.
         fs::create_directory(locked);
         fs::permissions(locked, fs::perms::owner_read | fs::perms::owner_write);
         fs::create_symlink(locked / "key", key);
       },
       "Permission denied (os error 13)"},
      {"FIFO", [](const fs::path& key) { ASSERT_EQ(::mkfifo(key.c_str(), 0600), 0); },
       "Key file is not a regular file"},
      {"socket", make_socket, "Key file is not a regular file"},
      {"link to a device", [](const fs::path& key) { fs::create_symlink("/dev/null", key); },
       "Key file is not a regular file"},
  };
  // The key and a sealed value exist before any case, so each case swaps only the key path itself.
  const auto kept = get_or_create_key();
  ASSERT_TRUE(kept) << kept.error();
  auto sealed = encrypt("token");
  ASSERT_TRUE(sealed);
  const fs::path key = dir_.key_path();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(key);
    c.make(key);
    const std::string before = what_is_at(key);
    {
      // Dropped for this block only, since root could otherwise follow the link into the locked
      // folder.
      const WithoutPermissionOverrides as_a_user;
      EXPECT_EQ(error_of(without_blocking<Result<Key>>(key, [] { return get_or_create_key(); })),
                c.text);
      EXPECT_EQ(error_of(without_blocking<Status>(key, [] { return check_key_file(); })), c.text);
      EXPECT_EQ(error_of(without_blocking<Result<std::string>>(key, [] { return encrypt("x"); })),
                c.text);
      EXPECT_EQ(error_of(without_blocking<Result<std::string>>(
                    key, [&sealed] { return decrypt(*sealed); })),
                c.text);
    }
    // The bad key path must be unchanged after all four calls: nothing replaced or removed it.
    EXPECT_EQ(what_is_at(key), before);
    EXPECT_FALSE(fs::exists(dir_.data_folder() / ".key.tmp"));
    std::error_code no_folder;  // made by one case only
    // Gives the locked folder its search bit back so the fixture can remove it; the error code
    // swallows the cases where the folder was never made.
    fs::permissions(locked, fs::perms::owner_all, no_folder);
  }
  fs::remove(key);
  test::write_file(key, as_text(*kept));
  EXPECT_EQ(decrypt(*sealed), "token");
}

TEST_F(KeyFile, IsCheckedWithoutBeingMade) {
  // A missing key checks as fine, and checking does not create it.
  EXPECT_TRUE(check_key_file());
  EXPECT_FALSE(fs::exists(dir_.key_path()));
  fs::create_directories(dir_.key_path());
  EXPECT_EQ(error_of(check_key_file()), "Is a directory (os error 21)");
}

TEST_F(KeyFile, AFolderThatRefusesToSyncStillGetsTheRenamedKey) {
  std::vector<fs::path> synced;
  // Records each folder it is asked to sync, then fails every time.
  const FolderSync refuse = [&synced](const fs::path& folder) -> Status {
    synced.push_back(folder);
    return fail("Invalid argument (os error 22)");
  };
  auto key = get_or_create_key(refuse);
  ASSERT_TRUE(key) << key.error();
  // Creation asks for one sync of the data folder and still answers the key despite the failure.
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
    // Eight threads race each round; the jthreads join when the inner block ends, before the
    // stored file is read.
    std::vector<Result<Key>> keys(8);
    {
      std::vector<std::jthread> threads;
      for (auto& key : keys)
        threads.emplace_back([&key] { key = get_or_create_key(); });
    }
    const std::string stored = test::read_file(dir_.key_path());
    // Every thread, winner or loser, must answer the key that ended up on disk.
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
      // The child writes its key's hex, or "error", to its pipe and leaves by _exit, so no
      // destructor or test teardown runs in the copy.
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
      // A 32-byte key is 64 hex digits, so one read of up to 64 bytes takes the whole answer; a
      // failed or empty read leaves an empty string.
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
    // The set must hold exactly one answer, the stored key's hex; a child that failed, or got
    // another key, would add a second element.
    EXPECT_EQ(answers, (std::set<std::string>{encode_hex(bytes)})) << "round " << round;
  }
}

}  // namespace
}  // namespace harvio::security
