/*
 * Checks how the platform layer picks the download folder, the data home and the private data
 * folder from the environment. Each test works inside a TempDataDir and changes variables through
 * ScopedEnv, which puts them back when it leaves scope. The folder tests read permission bits back
 * with stat to see what was made and what was left alone. The error tests compare the exact text a
 * failure returns: the system's message followed by the errno.
 */
#include "platform/folders.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/os_error.hpp"
#include "support/result_text.hpp"
#include "support/temp_data_dir.hpp"

namespace harvio::platform {
namespace {

namespace fs = std::filesystem;
using test::error_of;
using test::ScopedEnv;
using test::TempDataDir;

// Keeps only the permission, setuid, setgid and sticky bits, so a folder compares as 0700 without
// its file-type bits; a failed stat is reported and the zeroed mode returned.
mode_t mode_of(const fs::path& path) {
  struct stat info {};
  EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
  return info.st_mode & 07777;
}

// GLib keeps the last Downloads entry it found when a later configuration has
// none, so the fallbacks are checked before any test gives it an entry.
TEST(DefaultDownloadFolder, FallsBackToTheHomeFolderThenToDot) {
  TempDataDir dir;
  EXPECT_EQ(default_download_folder(), dir.home().string());
  // With HOME unset no folder is known at all, so the answer falls to the current folder as ".".
  ScopedEnv no_home("HOME", std::nullopt);
  EXPECT_EQ(default_download_folder(), ".");
}

TEST(DefaultDownloadFolder, FollowsTheUserDirsEntryAsItChanges) {
  TempDataDir dir;
  struct Case {
    std::string entry;
    std::string expected;
  };
  const Case cases[] = {
      {"$HOME/Downloads", (dir.home() / "Downloads").string()},
      {"/srv/recordings", "/srv/recordings"},
      {"$HOME/Dl \xff\xfe", (dir.home() / "Dl \xEF\xBF\xBD\xEF\xBF\xBD").string()},
  };
  for (const Case& c : cases) {
    // Each case rewrites the entry in the same fixture, so the lookup must read the new entry
    // rather than keep the one before; $HOME is expanded to the fixture's home.
    dir.set_download_dir(c.entry);
    EXPECT_EQ(default_download_folder(), c.expected) << c.entry;
  }
}

TEST(DataHome, PrefersAnAbsoluteXdgDataHomeThenHome) {
  TempDataDir dir;
  struct Case {
    std::optional<std::string> xdg;
    std::optional<std::string> home;
    std::optional<fs::path> expected;
  };
  // XDG_DATA_HOME counts only when absolute; a relative or empty one falls through to HOME plus
  // .local/share, and a HOME that is unset or relative gives no data home.
  const Case cases[] = {
      {"/x/data", "/h", fs::path("/x/data")},
      {"relative/data", "/h", fs::path("/h/.local/share")},
      {"", "/h", fs::path("/h/.local/share")},
      {std::nullopt, "/h", fs::path("/h/.local/share")},
      {std::nullopt, "relative", std::nullopt},
      {std::nullopt, std::nullopt, std::nullopt},
  };
  for (const Case& c : cases) {
    ScopedEnv xdg("XDG_DATA_HOME", c.xdg);
    ScopedEnv home("HOME", c.home);
    EXPECT_EQ(data_home(), c.expected) << c.xdg.value_or("(unset)");
  }
}

TEST(DataFolder, CreatesMissingFoldersPrivateAndLeavesExistingOnesAlone) {
  TempDataDir dir;
  const fs::path data = dir.root() / "fresh" / "share";
  fs::create_directories(dir.root() / "fresh");
  // The parent already exists with 0755, so the test can tell that only the folders data_folder
  // had to make, share and harvio_data, are made 0700.
  fs::permissions(dir.root() / "fresh", fs::perms(0755));
  ScopedEnv xdg("XDG_DATA_HOME", data.string());

  auto folder = data_folder("no home");
  ASSERT_TRUE(folder.has_value()) << folder.error();
  EXPECT_EQ(*folder, data / "harvio_data");
  EXPECT_EQ(mode_of(data), 0700u);
  EXPECT_EQ(mode_of(*folder), 0700u);
  EXPECT_EQ(mode_of(dir.root() / "fresh"), 0755u);

  // A folder already there keeps the mode it has: the second call must not reset 0750 to 0700.
  fs::permissions(*folder, fs::perms(0750));
  ASSERT_TRUE(data_folder("no home").has_value());
  EXPECT_EQ(mode_of(*folder), 0750u);
}

TEST(DataFolder, AnswersTheCallersTextWithoutADataHome) {
  TempDataDir dir;
  ScopedEnv xdg("XDG_DATA_HOME", std::nullopt);
  ScopedEnv home("HOME", std::nullopt);
  EXPECT_EQ(error_of(data_folder("Could not find config directory")),
            "Could not find config directory");
}

TEST(DataFolder, AnswersTheSystemsTextWhenAFileStandsInTheWay) {
  TempDataDir dir;
  // A plain file where the folder should be makes creation fail with EEXIST, 17; with
  // XDG_DATA_HOME below that file, one step of the path is no folder and the error is ENOTDIR, 20.
  test::write_file(dir.data_home() / "harvio_data", "not a folder");
  EXPECT_EQ(error_of(data_folder("x")), "File exists (os error 17)");

  ScopedEnv xdg("XDG_DATA_HOME", (dir.data_home() / "harvio_data" / "deeper").string());
  EXPECT_EQ(error_of(data_folder("x")), "Not a directory (os error 20)");
}

TEST(OsErrorText, IsTheSystemsMessageAndTheNumber) {
  EXPECT_EQ(os_error_text(2), "No such file or directory (os error 2)");
  EXPECT_EQ(os_error_text(13), "Permission denied (os error 13)");
}

}  // namespace
}  // namespace harvio::platform
