/*
 * Checks that the path a download writes to, built from the folder, a naming pattern and the row,
 * stays inside the folder. The same path must end up in the row's local_path, both for edge cases
 * in the topic and the pattern and for resuming a partial file there.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "db/recordings.hpp"
#include "db/statement.hpp"
#include "download_fixture.hpp"
#include "downloader/target_path.hpp"

namespace harvio::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

class TargetPathDownload : public DownloadTest {
 protected:
  // Writes meeting_name straight to the row, which is where a pattern's {meeting_name} gets its
  // value.
  void set_topic(const std::string& id, const std::string& topic) {
    auto db = db::open_db();
    ASSERT_TRUE(db);
    ASSERT_TRUE(db::execute(*db, "UPDATE recordings SET meeting_name = ? WHERE id = ?", topic, id));
  }

  // Where the task will write `id`, as the download itself works it out.
  fs::path target(const std::string& id, const std::string& pattern) const {
    // The path is built from the stored row with the same build_file_path call the download makes,
    // so the test finds the file where the task will look.
    return downloader::build_file_path(folder_.string(), pattern, row(id));
  }
};

TEST_F(TargetPathDownload, AnEmptyTopicKeepsTheFileInsideTheFolder) {
  // The process id keeps the name distinct from files left by other runs at the paths checked
  // below.
  const std::string id = "empty-topic-" + std::to_string(::getpid());
  const auto content = generated_content(100);
  add_recording(id, content);
  set_topic(id, "");
  set_pattern(folder_.string(), "{meeting_name}/{id}");

  const auto outcome_text = outcome(download_now(id));

  // An empty first segment could make the path root-relative, putting the file at "/<id>.mp4"; any
  // file there is removed and reported before the outcome is asserted.
  const fs::path escaped = fs::path("/") / (id + ".mp4");
  if (fs::exists(escaped)) {
    fs::remove(escaped);
    ADD_FAILURE() << "the file was written at " << escaped;
  }
  ASSERT_EQ(outcome_text, "success");
  EXPECT_EQ(read_file(folder_ / (id + ".mp4")), content);
  EXPECT_EQ(row(id).local_path, (folder_ / (id + ".mp4")).string());
}

TEST_F(TargetPathDownload, ADotDotAfterAnEmptyTopicKeepsTheFileInsideTheFolder) {
  const std::string id = "dot-dot-" + std::to_string(::getpid());
  const auto content = generated_content(100);
  add_recording(id, content);
  set_topic(id, "");
  set_pattern(folder_.string(), "{meeting_name}/../{id}");

  const auto outcome_text = outcome(download_now(id));

  // ".." after the empty segment could climb to the folder's parent.
  const fs::path escaped = folder_.parent_path() / (id + ".mp4");
  if (fs::exists(escaped)) {
    fs::remove(escaped);
    ADD_FAILURE() << "the file was written at " << escaped;
  }
  ASSERT_EQ(outcome_text, "success");
  EXPECT_EQ(read_file(folder_ / (id + ".mp4")), content);
  EXPECT_EQ(row(id).local_path, (folder_ / (id + ".mp4")).string());
}

TEST_F(TargetPathDownload, ALongTopicIsDownloadedAndItsPartialFileResumed) {
  std::string topic = "A";
  // Each 会 takes 3 bytes in UTF-8, so the topic is 301 bytes, above the 255-byte name limit of
  // common Linux filesystems.
  for (int i = 0; i < 100; ++i)
    topic += "会";
  const auto content = generated_content(100);
  add_recording("long", content);
  set_topic("long", topic);
  const std::string pattern(
      "{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}");
  set_pattern(folder_.string(), pattern);
  const auto path = target("long", pattern);
  ASSERT_TRUE(path.string().starts_with(folder_.string() + "/")) << path;
  write_file(path, content.substr(0, 40));
  ASSERT_EQ(read_file(path), content.substr(0, 40)) << "the partial file could not be made";

  ASSERT_EQ(outcome(download_now("long")), "success");

  // The 40 bytes already on disk give a resume from byte 40.
  EXPECT_EQ(server_.requests_to("/files/long").at(0).header("Range"), "bytes=40-");
  EXPECT_EQ(read_file(path), content);
  EXPECT_EQ(row("long").local_path, path.string());
}

TEST_F(TargetPathDownload, ANulInThePatternGivesTheSamePathOnDiskAndInTheCatalogue) {
  const auto content = generated_content(100);
  add_recording("nul", content);
  // The s suffix keeps the embedded NUL in the string; the expected name shows it written as "_".
  set_pattern(folder_.string(), "{id}\0x"s);

  ASSERT_EQ(outcome(download_now("nul")), "success");

  EXPECT_EQ(read_file(folder_ / "nul_x.mp4"), content);
  EXPECT_EQ(row("nul").local_path, (folder_ / "nul_x.mp4").string());
}

}  // namespace
}  // namespace harvio::testing
