/*
 * Integration tests that run download_recording on the test's thread against the fake server. Each
 * test checks the file on disk, the catalogue row, the progress events or the log. They cover
 * redirects and token placement, resuming with a Range header and the server's possible answers to
 * it, and files already complete. They also cover pattern folders, failure texts that must not
 * leak the token or address, cut and stalled bodies, disk-space and size bounds, pause signals,
 * and ticks driven by an injected clock.
 */
#include "downloader/download_task.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "db/recordings.hpp"
#include "download_fixture.hpp"

namespace harvio::testing {
namespace {

namespace fs = std::filesystem;
using downloader::DownloadProgress;

// An empty subclass, so these tests get their own suite name while sharing the fixture.
class DownloadTask : public DownloadTest {};

TEST_F(DownloadTask, FetchesTheFileByteForByteThroughARedirect) {
  const auto content = generated_content(300'000);
  // As Zoom does: the address with the token redirects to one that needs none.
  auto recording = add_recording("rec1", content);
  // Re-registers /files/rec1 without setting a token, so only the /dl address checks it.
  server_.add_file("/files/rec1", FileSpec::bytes(content));
  auto redirect = FileSpec::redirect("/files/rec1");
  redirect.access_token = kAccessToken;
  server_.add_file("/dl/rec1", redirect);
  // The existing "?type=mp4" query lets the request check prove the token is joined with "&" and
  // not "?".
  recording.download_url = server_.url_of("/dl/rec1") + "?type=mp4";
  {
    auto db = db::open_db();
    ASSERT_TRUE(db::execute(*db, "UPDATE recordings SET download_url = ? WHERE id = ?",
                            recording.download_url, recording.id));
  }

  ASSERT_EQ(outcome(download_now("rec1")), "success");

  EXPECT_EQ(read_file(target_of("rec1")), content);
  // The first request carries no Range because nothing is on disk yet.
  auto first = server_.requests_to("/dl/rec1").at(0);
  EXPECT_EQ(first.param("type"), "mp4");
  EXPECT_EQ(first.param("access_token"), kAccessToken) << "joined with & after an existing query";
  EXPECT_FALSE(first.has_header("Range"));
  auto stored = row("rec1");
  EXPECT_EQ(stored.download_status, "completed");
  EXPECT_EQ(stored.download_progress, 100.0);
  EXPECT_EQ(stored.local_path, target_of("rec1").string());
  auto events = emitter_->progress("rec1");
  ASSERT_FALSE(events.empty());
  // The final event reports speed and ETA as 0 and no error.
  EXPECT_EQ(events.back(),
            (DownloadProgress{"rec1", "completed", 100.0, 300'000, 300'000, 0, 0, std::nullopt}));
  EXPECT_EQ(log_messages(),
            (std::vector<std::string>{"info: Starting download of file: Meeting rec1",
                                      "success: Successfully downloaded: Meeting rec1"}));
}

TEST_F(DownloadTask, ResumesAPartialFileWithARangeAndAppends) {
  const auto content = generated_content(100);
  add_recording("part", content);
  // With 40 of 100 bytes on disk, the request asks for "bytes=40-" and the remaining 60 bytes are
  // appended.
  write_file(target_of("part"), content.substr(0, 40));

  ASSERT_EQ(outcome(download_now("part")), "success");

  EXPECT_EQ(read_file(target_of("part")), content);
  EXPECT_EQ(server_.requests_to("/files/part").at(0).header("Range"), "bytes=40-");
  EXPECT_EQ(emitter_->progress("part").back(),
            (DownloadProgress{"part", "completed", 100.0, 100, 100, 0, 0, std::nullopt}));
}

TEST_F(DownloadTask, AWholeAnswerToARangeRewritesFromTheStart) {
  const auto content = generated_content(100);
  FileSpec file_spec;
  // The server answers 200 with the whole body despite the Range, so the task must truncate.
  // Appending instead would leave 10 X's in front of the 100 real bytes.
  file_spec.ignore_range = true;
  add_recording("whole", content, file_spec);
  write_file(target_of("whole"), "XXXXXXXXXX");

  ASSERT_EQ(outcome(download_now("whole")), "success");

  EXPECT_EQ(server_.requests_to("/files/whole").at(0).header("Range"), "bytes=10-");
  EXPECT_EQ(read_file(target_of("whole")), content);
}

TEST_F(DownloadTask, AFileAlreadyCompleteIsNotRequestedAgain) {
  const auto content = generated_content(64);
  add_recording("done", content, {}, "completed");
  // Because the row says completed, no request is made. The event reports 69 bytes, 64 plus the 5
  // of "extra", so the size comes from the file on disk and not the listing.
  write_file(target_of("done"), content + "extra");

  ASSERT_EQ(outcome(download_now("done")), "success");

  EXPECT_TRUE(server_.requests_to("/files/done").empty());
  EXPECT_EQ(
      emitter_->progress("done"),
      (std::vector<DownloadProgress>{{"done", "completed", 100.0, 69, 69, 0, 0, std::nullopt}}));
  EXPECT_EQ(row("done").local_path, target_of("done").string());
}

TEST_F(DownloadTask, AFullLengthFileOfARowNotCompletedIsFetchedAgainWhole) {
  const auto content = generated_content(64);
  add_recording("again", content, {}, "paused");
  // The row is not completed and the file already has the listed 64 bytes, so no Range is sent.
  // The whole body replaces the Z bytes.
  write_file(target_of("again"), std::string(64, 'Z'));

  ASSERT_EQ(outcome(download_now("again")), "success");

  EXPECT_FALSE(server_.requests_to("/files/again").at(0).has_header("Range"));
  EXPECT_EQ(read_file(target_of("again")), content);
}

TEST_F(DownloadTask, AnEmptyBodyCompletesWithZeroOfZero) {
  // A zero-length body still reports 100 percent with 0 of 0 bytes.
  add_recording("empty", "", FileSpec::answer(200, "", "video/mp4"));
  ASSERT_EQ(outcome(download_now("empty")), "success");
  EXPECT_EQ(emitter_->progress("empty").back(),
            (DownloadProgress{"empty", "completed", 100.0, 0, 0, 0, 0, std::nullopt}));
  EXPECT_EQ(row("empty").download_status, "completed");
}

TEST_F(DownloadTask, CreatesTheFoldersOfThePattern) {
  // The folder has a trailing slash and the pattern mixes backslash and slash separators. Both
  // separators become folders, named from the start time's year and month name, then the meeting
  // name, type and id.
  set_pattern(folder_.string() + "/", "{yyyy}\\{mm}/{meeting_name}_{recording_type}_{id}");
  const auto content = generated_content(10);
  add_recording("deep", content);
  ASSERT_EQ(outcome(download_now("deep")), "success");
  EXPECT_EQ(read_file(folder_ / "2024/January/Meeting deep_shared_screen_deep.mp4"), content);
}

// Expected for every 206 answer whose Content-Range does not match what was asked.
constexpr const char* kNoRanges =
    "Download request failed: HTTP server doesn't seem to support byte ranges. Cannot resume.";

// A 206 from `start`, whatever the request asked, with the Content-Range
// value given (none: the one that names `start`).
FileSpec ranged(std::size_t start, std::optional<std::string> content_range) {
  FileSpec file_spec;
  file_spec.range_start = start;
  file_spec.content_range = std::move(content_range);
  return file_spec;
}

// The name labels the generated test and PrintTo. The factory runs once per test, so each run
// builds its own FileSpec.
struct FailureCase {
  std::string name;
  std::function<FileSpec()> file_spec;
  std::string expected;

  friend void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }
};

class DownloadTaskFailure : public DownloadTest,
                            public ::testing::WithParamInterface<FailureCase> {};

TEST_P(DownloadTaskFailure, EndsWithItsTextAndLeavesThePartialFileAlone) {
  const auto content = generated_content(1000);
  auto file_spec = GetParam().file_spec();
  add_recording("bad", content, file_spec);
  // With 100 of 1000 bytes on disk, each request carries "bytes=100-". A failure must leave those
  // 100 bytes as they were, and its text must not contain the token.
  write_file(target_of("bad"), content.substr(0, 100));

  auto result = download_now("bad");

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().expected);
  EXPECT_EQ(read_file(target_of("bad")), content.substr(0, 100));
  EXPECT_EQ(result.error().find(kAccessToken), std::string::npos);
}

// The four range cases answer "bytes=100-" with a 206 starting at 50, one starting at 0 but
// covering only 500 of 1000 bytes, an empty Content-Range, an unreadable end, and a unit other
// than bytes. The content-type check ignores case and parameters, as the charset case shows.
INSTANTIATE_TEST_SUITE_P(
    Answers, DownloadTaskFailure,
    ::testing::Values(
        FailureCase{"not_found", [] { return FileSpec::answer(404, "{}", "application/json"); },
                    "Server returned HTTP 404 Not Found"},
        FailureCase{"range_refused", [] { return FileSpec::answer(416, "", "text/plain"); },
                    "Server returned HTTP 416 Range Not Satisfiable"},
        FailureCase{"unknown_status", [] { return FileSpec::answer(599, "", "text/plain"); },
                    "Server returned HTTP 599 <unknown status code>"},
        FailureCase{"web_page", [] { return FileSpec::html_page(); },
                    "Server returned a web page instead of the recording file"},
        FailureCase{"web_page_with_charset",
                    [] { return FileSpec::answer(200, "<p>no</p>", "Text/HTML; charset=utf-8"); },
                    "Server returned a web page instead of the recording file"},
        FailureCase{"range_from_elsewhere", [] { return ranged(50, std::nullopt); }, kNoRanges},
        FailureCase{"range_from_the_start_not_whole", [] { return ranged(0, "bytes 0-499/1000"); },
                    kNoRanges},
        FailureCase{"range_missing", [] { return ranged(100, ""); }, kNoRanges},
        FailureCase{"range_unreadable", [] { return ranged(100, "bytes 100-x/1000"); }, kNoRanges},
        FailureCase{"range_of_another_unit", [] { return ranged(100, "items 100-999/1000"); },
                    kNoRanges}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(DownloadTask, ACutConnectionKeepsWhatArrivedAndALaterStartResumes) {
  const auto content = generated_content(200'000);
  FileSpec file_spec;
  // One cut after 50,000 bytes sent in 10,000-byte chunks: the first run fails but keeps exactly
  // those 50,000 bytes. The second run resumes with "bytes=50000-", seen as the second request at
  // index 1.
  file_spec.chunk_size = 10'000;
  file_spec.cut_after = 50'000;
  file_spec.cuts = 1;
  add_recording("cut", content, file_spec);

  auto first = download_now("cut");
  ASSERT_FALSE(first);
  EXPECT_TRUE(first.error().starts_with("Stream error: ")) << first.error();
  EXPECT_EQ(first.error().find(kAccessToken), std::string::npos);
  EXPECT_EQ(first.error().find("127.0.0.1:"), std::string::npos) << "no request address";
  const auto kept = read_file(target_of("cut"));
  EXPECT_EQ(kept, content.substr(0, kept.size()));
  EXPECT_EQ(kept.size(), 50'000U);

  ASSERT_EQ(outcome(download_now("cut")), "success");
  EXPECT_EQ(server_.requests_to("/files/cut").at(1).header("Range"), "bytes=50000-");
  EXPECT_EQ(read_file(target_of("cut")), content);
}

TEST_F(DownloadTask, ARefusedConnectionIsARequestFailureWithoutTheAddress) {
  // The URL points at an address where the connection is refused. The row stays "pending" because
  // the task leaves failure bookkeeping to its caller.
  auto recording = add_recording("refused", "abc");
  {
    auto db = db::open_db();
    ASSERT_TRUE(db::execute(*db, "UPDATE recordings SET download_url = ? WHERE id = ?",
                            std::string("http://127.0.0.1:9/files/refused"), recording.id));
  }
  auto result = download_now("refused");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Download request failed: ")) << result.error();
  EXPECT_EQ(result.error().find(kAccessToken), std::string::npos);
  EXPECT_EQ(result.error().find("/files/refused"), std::string::npos);
  EXPECT_EQ(row("refused").download_status, "pending") << "the task itself writes no failure";
}

TEST_F(DownloadTask, AStalledBodyEndsAsAStreamError) {
  FileSpec file_spec;
  // The 3 s gap between 10-byte chunks outlasts each duration in this timeouts value, so the body
  // stalls and ends as a stream error.
  file_spec.chunk_size = 10;
  file_spec.delay = std::chrono::milliseconds(3000);
  add_recording("stall", generated_content(100), file_spec);
  downloader::DownloadEnvironment env;
  env.timeouts = {std::chrono::seconds(2), 1, std::chrono::seconds(1)};
  manager_ = make_manager(std::move(env));

  auto result = download_now("stall");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Stream error: ")) << result.error();
}

TEST_F(DownloadTask, ARowOrTokensMissingEndsBeforeAnyRequest) {
  // A missing row and deleted tokens both fail before any request, which is why requests() is
  // still empty at the end.
  auto missing = download_now("nope");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "Recording not found in DB: Query returned no rows");

  add_recording("tokenless", "abc");
  auto db = db::open_db();
  ASSERT_TRUE(db::execute(*db, "DELETE FROM zoom_tokens"));
  auto no_tokens = download_now("tokenless");
  ASSERT_FALSE(no_tokens);
  EXPECT_EQ(no_tokens.error(), "Zoom tokens not found. Please log in again.");
  EXPECT_TRUE(server_.requests().empty());
}

TEST_F(DownloadTask, FreeSpaceEqualToTheSizeIsEnoughAndOneByteLessIsNot) {
  // The space message truncates to whole megabytes: 1,572,864 bytes is 1.5 MB and shows as 1, and
  // 1,048,575 bytes shows as 0.
  const std::size_t size = 1'572'864;
  add_recording("big", generated_content(size));
  // The second pass runs on a row the first pass completed and still fails on space. The single
  // request counted at the end shows the check comes before any fetch.
  for (std::uint64_t free : {std::uint64_t{size}, std::uint64_t{1'048'575}}) {
    downloader::DownloadEnvironment env;
    env.free_space = [free](const fs::path&) { return free; };
    manager_ = make_manager(std::move(env));
    auto result = download_now("big");
    if (free == size) {
      EXPECT_TRUE(result) << result.error();
      continue;
    }
    ASSERT_FALSE(result);
    EXPECT_EQ(result.error(),
              "Insufficient disk space. File requires 1 MB, but only 0 MB is free.");
    EXPECT_EQ(
        log_messages().back(),
        "error: Aborted download of Meeting big: Insufficient disk space. File requires 1 MB, "
        "but only 0 MB is free.");
  }
  EXPECT_EQ(server_.requests_to("/files/big").size(), 1U);
}

TEST_F(DownloadTask, AFolderThatCannotBeCreatedFails) {
  // A plain file stands where the pattern needs a folder. The error ends with the system's text in
  // parentheses.
  write_file(root_ / "blocker", "a file where a folder should be");
  set_pattern((root_ / "blocker").string(), "sub/{id}");
  add_recording("nofolder", "abc");
  auto result = download_now("nofolder");
  ASSERT_FALSE(result);
  EXPECT_TRUE(result.error().starts_with("Failed to create folders: ")) << result.error();
  EXPECT_TRUE(result.error().ends_with(")")) << "with the system's text: " << result.error();
}

TEST_F(DownloadTask, AFullDiskAtTheLastFlushFailsInsteadOfCompleting) {
  add_recording("full", generated_content(5000));
  fs::create_directories(folder_);
  // Writes through the symlink to /dev/full fail with "no space left", and the row must not be
  // marked completed.
  fs::create_symlink("/dev/full", target_of("full"));

  auto result = download_now("full");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Failed to write chunk: No space left on device (os error 28)");
  EXPECT_NE(row("full").download_status, "completed");
}

TEST_F(DownloadTask, APauseSentBeforeTheFirstChunkStopsAtItUnwritten) {
  const auto content = generated_content(100);
  add_recording("early", content);
  write_file(target_of("early"), content.substr(0, 40));
  auto [sender, receiver] = tasks::make_pause_signal();
  // The pause is sent before the call, so the task stops before writing a chunk. It reports one
  // "paused" event at 40 of the listed 100 bytes, which is 40 percent, and the call still returns
  // success.
  ASSERT_TRUE(sender->send());

  ASSERT_EQ(outcome(downloader::download_recording("early", manager_, receiver)), "success");

  EXPECT_EQ(read_file(target_of("early")), content.substr(0, 40));
  EXPECT_EQ(row("early").download_status, "paused");
  EXPECT_EQ(row("early").download_progress, 40.0);
  EXPECT_EQ(
      emitter_->progress("early"),
      (std::vector<DownloadProgress>{{"early", "paused", 40.0, 40, 100, 0, 0, std::nullopt}}));
}

TEST_F(DownloadTask, AClosedSignalIsNoPause) {
  const auto content = generated_content(100);
  add_recording("closed", content);
  auto [sender, receiver] = tasks::make_pause_signal();
  // Dropping the sender closes the signal, and the download runs to the end as if no pause was
  // asked for.
  sender.reset();
  ASSERT_EQ(outcome(downloader::download_recording("closed", manager_, receiver)), "success");
  EXPECT_EQ(read_file(target_of("closed")), content);
}

TEST_F(DownloadTask, TicksFollowTheInjectedClock) {
  // Each reading of the clock is 0.2 s after the one before, so ticks fall at
  // every third chunk and the first one also writes the catalogue.
  FileSpec file_spec;
  file_spec.chunk_size = 1000;
  file_spec.delay = std::chrono::milliseconds(2);
  const auto content = generated_content(30'000);
  add_recording("ticks", content, file_spec);
  // The counter is shared with the lambda: each call returns readings times 200 ms, then
  // increments.
  auto readings = std::make_shared<int>(0);
  downloader::DownloadEnvironment env;
  env.now = [readings] {
    return std::chrono::steady_clock::time_point{} + (*readings)++ * std::chrono::milliseconds(200);
  };
  manager_ = make_manager(std::move(env));

  ASSERT_EQ(outcome(download_now("ticks")), "success");

  auto events = emitter_->progress("ticks");
  ASSERT_GE(events.size(), 2U);
  events.pop_back();  // "completed"
  // One reading is not tied to a chunk. For example, 31 readings mean 30 chunks, and a tick every
  // third chunk gives 10 "downloading" events.
  const int chunks = *readings - 1;
  EXPECT_EQ(static_cast<int>(events.size()), chunks / 3);
  for (const auto& e : events) {
    EXPECT_EQ(e.status, "downloading");
    EXPECT_EQ(e.total_bytes, 30'000U);
    // With 30,000 bytes in total, progress in percent is bytes/30,000*100, which is bytes/300.
    EXPECT_DOUBLE_EQ(e.progress, e.bytes_downloaded / 300.0);
  }
}

TEST_F(DownloadTask, ARangedAnswerHoldingTheWholeFileRewritesItFromItsStart) {
  const auto content = generated_content(1000);
  // A 206 covering bytes 0-999 of 1000 holds the whole file, so it replaces the 100 Z bytes
  // instead of being appended after them.
  add_recording("whole206", content, ranged(0, "bytes 0-999/1000"));
  write_file(target_of("whole206"), std::string(100, 'Z'));

  ASSERT_EQ(outcome(download_now("whole206")), "success");

  EXPECT_EQ(server_.requests_to("/files/whole206").at(0).header("Range"), "bytes=100-");
  EXPECT_EQ(read_file(target_of("whole206")), content);
  EXPECT_EQ(emitter_->progress("whole206").back(),
            (DownloadProgress{"whole206", "completed", 100.0, 1000, 1000, 0, 0, std::nullopt}));
}

// listed_size is written into the row, and free_space is what the injected space check returns.
struct BoundCase {
  std::string name;
  std::int64_t listed_size;
  std::optional<std::uint64_t> free_space;
  std::string expected;

  friend void PrintTo(const BoundCase& c, std::ostream* out) { *out << c.name; }
};

class DownloadTaskBound : public DownloadTest, public ::testing::WithParamInterface<BoundCase> {};

// A body without a length that never ends fails at its bound, and the file it
// was writing goes.
TEST_P(DownloadTaskBound, AnEndlessBodyStopsAtItsBound) {
  FileSpec endless;
  endless.send_length = false;
  endless.endless = true;
  const auto piece = generated_content(700);
  add_recording("endless", piece, endless);
  // Overrides the file_size of 700 that add_recording took from the repeated piece.
  set_file_size("endless", GetParam().listed_size);
  downloader::DownloadEnvironment env;
  env.free_space = [free = GetParam().free_space](const fs::path&) { return free; };
  manager_ = make_manager(std::move(env));

  auto result = download_now("endless");

  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), GetParam().expected);
  EXPECT_FALSE(fs::exists(target_of("endless"))) << "an overrun leaves none of its bytes";
  EXPECT_NE(row("endless").download_status, "completed");
}

// The expected texts show the bound is the listed size when there is one, and the free space when
// the listed size is 0.
INSTANTIATE_TEST_SUITE_P(
    Bounds, DownloadTaskBound,
    ::testing::Values(BoundCase{"listed_size", 1000, 1'000'000,
                                "Stream error: the server sent more than 1000 bytes"},
                      BoundCase{"free_space_without_a_listed_size", 0, 5000,
                                "Stream error: the server sent more than 5000 bytes"}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(DownloadTask, ABodyWithoutALengthThatEndsShortIsNotCompleteAndResumesLater) {
  const auto content = generated_content(1000);
  FileSpec short_body;
  short_body.send_length = false;
  // The server sends 600 bytes without a length while the row lists 1000. The error reports the
  // 400 bytes missing, and the 600 are kept for a later resume.
  add_recording("short", content.substr(0, 600), short_body);
  set_file_size("short", 1000);

  auto first = download_now("short");
  ASSERT_FALSE(first);
  EXPECT_EQ(first.error(), "Stream error: transfer closed with 400 bytes remaining to read");
  EXPECT_EQ(read_file(target_of("short")), content.substr(0, 600)) << "kept for a resume";
  EXPECT_NE(row("short").download_status, "completed");

  // The token is set by hand because add_file is called directly, not through add_recording.
  server_.add_file("/files/short", [&] {
    auto file_spec = FileSpec::bytes(content);
    file_spec.access_token = kAccessToken;
    file_spec.send_length = false;
    return file_spec;
  }());
  ASSERT_EQ(outcome(download_now("short")), "success");
  EXPECT_EQ(server_.requests_to("/files/short").at(1).header("Range"), "bytes=600-");
  EXPECT_EQ(read_file(target_of("short")), content);
}

TEST_F(DownloadTask, ARangeRefusedForTheWholeLengthOnDiskCompletesTheFile) {
  // The listing promised more than the server holds; the file on disk is
  // already the whole of it.
  const auto content = generated_content(500);
  // The file on disk holds all 500 bytes the server has, so the request for "bytes=500-" is
  // refused. Because the length on disk matches, the task completes instead of failing.
  add_recording("listed-larger", content);
  set_file_size("listed-larger", 800);
  write_file(target_of("listed-larger"), content);

  ASSERT_EQ(outcome(download_now("listed-larger")), "success");

  EXPECT_EQ(server_.requests_to("/files/listed-larger").at(0).header("Range"), "bytes=500-");
  EXPECT_EQ(read_file(target_of("listed-larger")), content);
  auto stored = row("listed-larger");
  EXPECT_EQ(stored.download_status, "completed");
  EXPECT_EQ(stored.download_progress, 100.0);
  EXPECT_EQ(stored.local_path, target_of("listed-larger").string());
  EXPECT_EQ(emitter_->progress("listed-larger").back(),
            (DownloadProgress{"listed-larger", "completed", 100.0, 500, 500, 0, 0, std::nullopt}));
  EXPECT_EQ(log_messages().back(), "success: Successfully downloaded: Meeting listed-larger");
}

TEST_F(DownloadTask, ARangeRefusedForAnotherLengthStillFails) {
  const auto content = generated_content(400);
  add_recording("other-length", content);
  set_file_size("other-length", 800);
  // Here the 500 bytes on disk differ from the 400 the server holds, so the refusal fails and the
  // file is left unchanged.
  write_file(target_of("other-length"), generated_content(500));

  auto result = download_now("other-length");
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error(), "Server returned HTTP 416 Range Not Satisfiable");
  EXPECT_EQ(read_file(target_of("other-length")), generated_content(500));
}

}  // namespace
}  // namespace harvio::testing
