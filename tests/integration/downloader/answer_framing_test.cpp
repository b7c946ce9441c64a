/*
 * Tests how the downloader reads HTTP answers from a RawHttpServer that returns hand-written
 * bytes. The cases cover chunked bodies and trailers, folded and odd header lines, Content-Range
 * units and totals, a Content-Length beside chunked framing, stated lengths past the free space,
 * and bodies past the listed size. serve points a row at that server with a listed size. Many
 * tests first write a partial file at the target, so the download asks for a range. Each then
 * checks the outcome text, the Range headers sent, the bytes left on disk and the row status.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "db/recordings.hpp"
#include "download_fixture.hpp"
#include "downloader/download_task.hpp"
#include "support/raw_http_server.hpp"

namespace harvio::testing {
namespace {

namespace fs = std::filesystem;

constexpr const char* kNoRanges =
    "Download request failed: HTTP server doesn't seem to support byte ranges. Cannot resume.";

// Downloads whose answers come from a hand-written server: the row of `id`
// lists `listed` bytes and points at that server.
class AnswerFraming : public DownloadTest {
 protected:
  void serve(const std::string& id, std::int64_t listed, RawHttpServer::Answer answer) {
    raw_ = std::make_unique<RawHttpServer>(std::move(answer));
    ASSERT_TRUE(raw_->listening());
    // The row is added with empty content and then given the listed size and the raw server's url,
    // so the fixture's own file server is not used.
    add_recording(id, "");
    set_file_size(id, listed);
    set_download_url(id, raw_->url_of("/files/" + id));
  }

  // The Range header of each request, "" for one without.
  std::vector<std::string> ranges_asked() const {
    std::vector<std::string> ranges;
    for (const auto& head : raw_->request_heads()) {
      auto at = head.find("\r\nRange: ");
      // 9 is the length of "\r\nRange: "; searching from at+2 finds the CRLF that ends this header
      // line, and heads with no such header record "".
      ranges.push_back(
          at == std::string::npos ? "" : head.substr(at + 9, head.find("\r\n", at + 2) - at - 9));
    }
    return ranges;
  }

  std::optional<std::string> on_disk(const std::string& id) const {
    if (!fs::exists(target_of(id)))
      return std::nullopt;
    return read_file(target_of(id));
  }

  std::unique_ptr<RawHttpServer> raw_;
};

std::string chunked_answer(std::string_view body, std::string_view trailer = "",
                           std::vector<std::string> extra = {}) {
  extra.insert(extra.begin(), {"Content-Type: video/mp4", "Transfer-Encoding: chunked"});
  return raw_head("HTTP/1.1 200 OK", extra) + chunked_body(body, trailer);
}

TEST_F(AnswerFraming, AChunkedFileWhoseTrailerIsWhiteSpaceCompletesWhole) {
  const auto content = generated_content(600 * 1024);
  serve("trailer", 0, [&](const std::string&) { return chunked_answer(content, " \r\n"); });
  // A listed size of 0 and the exact size must both complete; the target is removed each pass, so
  // the second run starts fresh and does not resume.
  for (std::int64_t listed : {std::int64_t{0}, std::int64_t{600 * 1024}}) {
    SCOPED_TRACE(listed);
    set_file_size("trailer", listed);
    fs::remove(target_of("trailer"));

    ASSERT_EQ(outcome(download_now("trailer")), "success");

    EXPECT_TRUE(on_disk("trailer") == content);
    EXPECT_EQ(row("trailer").download_status, "completed");
  }
}

TEST_F(AnswerFraming, AWebPageWithAFoldedLineBeforeItsTypeLeavesThePartialFileAlone) {
  const auto content = generated_content(300'000);
  serve("folded", 300'000, [](const std::string&) {
    // The lone " " line is a continuation of X-Note, and the Content-Type that follows is still
    // read as text/html, so the answer counts as a web page.
    return raw_head("HTTP/1.1 200 OK",
                    {"X-Note: a", " ", "Content-Type: text/html", "Content-Length: 9"}) +
           "<p>no</p>";
  });
  write_file(target_of("folded"), content.substr(0, 150'000));

  EXPECT_EQ(outcome(download_now("folded")),
            "Server returned a web page instead of the recording file");

  EXPECT_EQ(ranges_asked(), std::vector<std::string>{"bytes=150000-"});
  // The 150000 bytes already on disk must stay untouched after the refused answer.
  EXPECT_TRUE(on_disk("folded") == content.substr(0, 150'000));
}

TEST_F(AnswerFraming, AHeaderNamedLikeAStatusLineContinuesItsHead) {
  const auto content = generated_content(100'000);
  serve("named", 100'000, [](const std::string&) {
    return raw_head("HTTP/1.1 200 OK",
                    {"Content-Type: text/html", "HTTP/1.1: x", "Content-Length: 20"}) +
           "<html>sign in</html>";
  });
  write_file(target_of("named"), content.substr(0, 40'000));

  EXPECT_EQ(outcome(download_now("named")),
            "Server returned a web page instead of the recording file");

  EXPECT_EQ(ranges_asked(), std::vector<std::string>{"bytes=40000-"});
  EXPECT_TRUE(on_disk("named") == content.substr(0, 40'000));
  EXPECT_NE(row("named").download_status, "completed");
}

TEST_F(AnswerFraming, ARangeUnitInAnyCaseResumes) {
  const auto content = generated_content(100'000);
  // Both spellings of the unit must be accepted as a resume from byte 40000.
  for (const std::string unit : {"Bytes", "BYTES"}) {
    SCOPED_TRACE(unit);
    const std::string id = "unit-" + unit;
    serve(id, 100'000, [&](const std::string&) {
      return raw_head("HTTP/1.1 206 Partial Content",
                      {"Content-Type: video/mp4", "Content-Range: " + unit + " 40000-99999/100000",
                       "Content-Length: 60000"}) +
             content.substr(40'000);
    });
    write_file(target_of(id), content.substr(0, 40'000));

    ASSERT_EQ(outcome(download_now(id)), "success");

    EXPECT_EQ(ranges_asked(), std::vector<std::string>{"bytes=40000-"});
    EXPECT_TRUE(on_disk(id) == content);
    EXPECT_EQ(row(id).download_status, "completed");
  }
}

// The listed size is not the named length, so the bytes left show which of
// the two the download measured itself against.
TEST_F(AnswerFraming, ALengthBesideChunkedFramingIsNoLength) {
  // The row lists 1000 bytes but only 100 arrive; 900 remaining shows the download measured
  // against the listed size, since the 1048576 Content-Length would have left 1048476.
  const auto content = generated_content(100);
  serve("both", 1000, [&](const std::string&) {
    return chunked_answer(content, "", {"Content-Length: 1048576"});
  });

  EXPECT_EQ(outcome(download_now("both")),
            "Stream error: transfer closed with 900 bytes remaining to read");
  EXPECT_EQ(on_disk("both"), content) << "kept for a resume";
  EXPECT_NE(row("both").download_status, "completed");

  // The second run resumes from the 100 bytes kept.
  static_cast<void>(download_now("both"));
  EXPECT_EQ(ranges_asked(), (std::vector<std::string>{"", "bytes=100-"}));
}

// One shape of 206 answer: its Content-Range text, its framing, how many body bytes follow the
// head, the outcome text expected and what stays on disk.
struct RangeCase {
  std::string name;
  std::string content_range;
  std::optional<std::size_t> content_length;  // none: chunked framing
  std::size_t body_bytes;
  std::string expected;
  std::optional<std::size_t> kept;  // bytes on disk after it; none: the file is gone

  friend void PrintTo(const RangeCase& c, std::ostream* out) { *out << c.name; }
};

class AnswerFramingRange : public AnswerFraming, public ::testing::WithParamInterface<RangeCase> {};

// 40,000 bytes of 100,000 are on disk; the request asks for the rest.
TEST_P(AnswerFramingRange, ATwoHundredSixIsTakenOnlyWhenItFitsWhole) {
  const auto& c = GetParam();
  const auto content = generated_content(200'000);
  serve("ranged", 100'000, [&](const std::string&) {
    std::vector<std::string> lines = {"Content-Type: video/mp4",
                                      "Content-Range: " + c.content_range};
    // The body starts at byte 40000 of a 200000-byte content, so a case may send more than the
    // 60000 bytes left of the listed 100000.
    const auto body = content.substr(40'000, c.body_bytes);
    if (!c.content_length) {
      lines.push_back("Transfer-Encoding: chunked");
      return raw_head("HTTP/1.1 206 Partial Content", lines) + chunked_body(body);
    }
    lines.push_back(fmt::format("Content-Length: {}", *c.content_length));
    return raw_head("HTTP/1.1 206 Partial Content", lines) + body;
  });
  write_file(target_of("ranged"), content.substr(0, 40'000));

  EXPECT_EQ(outcome(download_now("ranged")), c.expected);

  EXPECT_EQ(ranges_asked(), std::vector<std::string>{"bytes=40000-"});
  auto kept = on_disk("ranged");
  ASSERT_EQ(kept.has_value(), c.kept.has_value());
  if (kept) {
    EXPECT_TRUE(*kept == content.substr(0, *c.kept)) << kept->size() << " bytes";
  }
  EXPECT_NE(row("ranged").download_status, "completed");
}

// Only another total removes the partial file. In the chunked short case, 40000 kept plus 10000
// written gives 50000 on disk, and 100000 minus 50000 leaves 50000 to read.
INSTANTIATE_TEST_SUITE_P(
    Answers, AnswerFramingRange,
    ::testing::Values(
        RangeCase{"another_total", "bytes 40000-199999/200000", 160'000, 160'000, kNoRanges,
                  std::nullopt},
        RangeCase{"not_to_the_end", "bytes 40000-49999/100000", 10'000, 10'000, kNoRanges, 40'000},
        RangeCase{"length_short_of_the_range", "bytes 40000-99999/100000", 10'000, 10'000,
                  kNoRanges, 40'000},
        RangeCase{"unknown_total", "bytes 40000-99999/*", 60'000, 60'000, kNoRanges, 40'000},
        RangeCase{"whole_with_another_length", "bytes 0-99999/100000", 99'999, 99'999, kNoRanges,
                  40'000},
        RangeCase{"last_byte_wraps_to_the_total", "bytes 0-18446744073709551615/0", std::nullopt,
                  10'000, kNoRanges, 40'000},
        RangeCase{"chunked_and_short", "bytes 40000-99999/100000", std::nullopt, 10'000,
                  "Stream error: transfer closed with 50000 bytes remaining to read", 50'000}),
    [](const auto& test_case) { return test_case.param.name; });

TEST_F(AnswerFraming, APartialFileOfAnotherTotalGoesAndTheNextStartAsksForTheWhole) {
  const auto content = generated_content(100'000);
  // Requests with a Range get a 206 for a 200000-byte total; requests without one get the whole
  // 100000-byte file.
  serve("other", 100'000, [&](const std::string& head) {
    if (head.find("\r\nRange: ") != std::string::npos)
      return raw_head("HTTP/1.1 206 Partial Content",
                      {"Content-Range: bytes 40000-199999/200000", "Content-Length: 160000"}) +
             generated_content(200'000).substr(40'000);
    return raw_head("HTTP/1.1 200 OK", {"Content-Length: 100000"}) + content;
  });
  write_file(target_of("other"), generated_content(40'000));

  // The 206 of another total fails and removes the partial file, so the next start sends no Range
  // and takes the whole file.
  EXPECT_EQ(outcome(download_now("other")), kNoRanges);
  ASSERT_EQ(outcome(download_now("other")), "success");

  EXPECT_EQ(ranges_asked(), (std::vector<std::string>{"bytes=40000-", ""}));
  EXPECT_TRUE(on_disk("other") == content);
}

TEST_F(AnswerFraming, AWholeRangeThatEndsShortOfItsTotalIsNotComplete) {
  const auto content = generated_content(100'000);
  // The listed size is 0, so the total in Content-Range gives the expected length: 100000 minus
  // the 30000 sent leaves 70000, and the 30000 bytes stay on disk.
  serve("short206", 0, [&](const std::string&) {
    return raw_head("HTTP/1.1 206 Partial Content",
                    {"Content-Range: bytes 0-99999/100000", "Transfer-Encoding: chunked"}) +
           chunked_body(content.substr(0, 30'000));
  });

  EXPECT_EQ(outcome(download_now("short206")),
            "Stream error: transfer closed with 70000 bytes remaining to read");
  EXPECT_TRUE(on_disk("short206") == content.substr(0, 30'000));
}

TEST_F(AnswerFraming, AStatedLengthPastTheFreeSpaceFailsBeforeTheFileIsOpened) {
  downloader::DownloadEnvironment env;
  // 5 << 30 bytes is 5120 MB; 10^12 bytes divided by 2^20 is 953674.3, shown as 953674.
  env.free_space = [](const fs::path&) { return std::uint64_t{5} << 30; };
  manager_ = make_manager(std::move(env));
  serve("huge", 1000, [](const std::string&) {
    return raw_head("HTTP/1.1 200 OK", {"Content-Length: 1000000000000"}) + std::string(5000, 'x');
  });
  write_file(target_of("huge"), generated_content(100));

  EXPECT_EQ(outcome(download_now("huge")),
            "Insufficient disk space. File requires 953674 MB, but only 5120 MB is free.");

  EXPECT_EQ(log_messages().back(),
            "error: Aborted download of Meeting huge: Insufficient disk space. File requires "
            "953674 MB, but only 5120 MB is free.");
  // The check fails before the file is opened, so the 100 bytes already there are unchanged.
  EXPECT_EQ(on_disk("huge"), generated_content(100));
}

TEST_F(AnswerFraming, AChunkedBodyPastItsBoundLeavesNoFile) {
  serve("over", 1000, [](const std::string&) {
    // The Content-Length beside chunked framing is ignored, so the listed 1000 bytes bound the
    // body; 2000 chunked bytes break that bound and the file, earlier bytes included, is removed.
    return chunked_answer(generated_content(2000), "", {"Content-Length: 1000000000000"});
  });
  write_file(target_of("over"), generated_content(100));

  EXPECT_EQ(outcome(download_now("over")), "Stream error: the server sent more than 1000 bytes");
  EXPECT_EQ(on_disk("over"), std::nullopt);
}

}  // namespace
}  // namespace harvio::testing
