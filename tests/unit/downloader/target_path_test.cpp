#include "downloader/target_path.hpp"

#include <gtest/gtest.h>

#include "db/records.hpp"

namespace harvio::downloader {
namespace {

constexpr std::string_view kDefaultPattern =
    "{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}";

db::Recording sample() {
  db::Recording r;
  r.id = "abc-123";
  r.meeting_id = "987";
  r.meeting_name = "Team Sync: Q1";
  r.start_time = "2024-01-15T10:00:00Z";
  r.recording_type = "shared_screen_with_speaker_view";
  return r;
}

TEST(BuildFilePath, DefaultPatternMakesTwoFolderLevelsAndAFileName) {
  EXPECT_EQ(build_file_path("/home/ana/Rec", kDefaultPattern, sample()),
            "/home/ana/Rec/2024/January/Team Sync_ Q1_987/"
            "Team Sync_ Q1_shared_screen_with_speaker_view_abc-123.mp4");
}

struct PathCase {
  std::string name;
  std::string folder;
  std::string pattern;
  std::string start_time;
  std::string recording_type;
  std::string expected;
};

class BuildFilePathTable : public testing::TestWithParam<PathCase> {};

TEST_P(BuildFilePathTable, FillsTokensAddsTheExtensionAndJoins) {
  const auto& c = GetParam();
  auto recording = sample();
  recording.start_time = c.start_time;
  recording.recording_type = c.recording_type;
  EXPECT_EQ(build_file_path(c.folder, c.pattern, recording), c.expected);
}

const std::string kIso = "2024-01-15T10:00:00Z";

INSTANTIATE_TEST_SUITE_P(
    Cases, BuildFilePathTable,
    testing::Values(
        PathCase{"audio", "/r", "{id}", kIso, "audio_only", "/r/abc-123.m4a"},
        PathCase{"chat", "/r", "{id}", kIso, "CHAT_FILE", "/r/abc-123.txt"},
        PathCase{"timeline", "/r", "{id}", kIso, "TIMELINE", "/r/abc-123.json"},
        PathCase{"audio_before_other_words", "/r", "{id}", kIso, "audio_transcript",
                 "/r/abc-123.m4a"},
        PathCase{"transcript_is_mp4", "/r", "{id}", kIso, "TRANSCRIPT", "/r/abc-123.mp4"},
        PathCase{"type_spaces_to_underscores", "/r", "{recording_type}", kIso, "Shared Screen",
                 "/r/shared_screen.mp4"},
        PathCase{"type_unicode_lower_case", "/r", "{recording_type}", kIso, "ÉCRAN Partagé",
                 "/r/écran_partagé.mp4"},
        PathCase{"extension_already_there", "/r", "{id}.mp4", kIso, "x", "/r/abc-123.mp4"},
        PathCase{"extension_compared_exactly", "/r", "{id}.MP4", kIso, "x", "/r/abc-123.MP4.mp4"},
        PathCase{"short_start_time_falls_back", "/r", "{yyyy}-{mm}-{month_num}-{dd}", "202", "x",
                 "/r/2026-May-05-28.mp4"},
        PathCase{"eight_bytes_have_no_day", "/r", "{yyyy}-{mm}-{month_num}-{dd}", "2024-03-", "x",
                 "/r/2024-March-03-28.mp4"},
        PathCase{"month_thirteen", "/r", "{mm}-{month_num}", "2024-13-01", "x", "/r/Month-13.mp4"},
        PathCase{"month_zero", "/r", "{mm}", "2024-00-01", "x", "/r/Month.mp4"},
        PathCase{"month_with_plus_sign", "/r", "{mm}-{month_num}", "2024-+3-01", "x",
                 "/r/March-_3.mp4"},
        PathCase{"month_unreadable", "/r", "{mm}", "2024-x1-01", "x", "/r/Month.mp4"},
        PathCase{"every_occurrence_replaced", "/r", "{dd}{dd}", kIso, "x", "/r/1515.mp4"},
        PathCase{"unknown_brace_text_stays", "/r", "{id}_{foo}", kIso, "x", "/r/abc-123_{foo}.mp4"},
        PathCase{"empty_pattern", "/r", "", kIso, "x", "/r/.mp4"},
        PathCase{"backslashes_make_folders", "/r", "{yyyy}\\{dd}\\{id}", kIso, "x",
                 "/r/2024/15/abc-123.mp4"},
        PathCase{"folder_ending_in_slash", "/r/", "{id}", kIso, "x", "/r/abc-123.mp4"},
        PathCase{"leading_slash_replaces_folder", "/r", "/srv/{id}", kIso, "x", "/srv/abc-123.mp4"},
        PathCase{"leading_backslash_replaces_folder", "/r", "\\srv\\{id}", kIso, "x",
                 "/srv/abc-123.mp4"},
        PathCase{"empty_folder", "", "{yyyy}/{id}", kIso, "x", "2024/abc-123.mp4"},
        PathCase{"relative_folder", "Rec", "{id}", kIso, "x", "Rec/abc-123.mp4"}),
    [](const auto& test_case) { return test_case.param.name; });

TEST(BuildFilePath, AStartTimeCutInsideACharacterGivesUnderscoresForTheStrayBytes) {
  auto recording = sample();
  recording.start_time =
      "2024-0\xC3\xA9"
      "1T";  // byte 7 falls inside "é"
  auto path = build_file_path("/r", "{yyyy}_{mm}_{month_num}_{dd}", recording);
  EXPECT_EQ(path, "/r/2024_Month_0__1T.mp4");
}

TEST(SanitizeFileName, KeepsLettersNumeralsSpaceHyphenUnderscoreOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  const Case cases[] = {
      {"", ""},
      {"...", "___"},
      {"Team Sync: Q1", "Team Sync_ Q1"},
      {"a/b\\c:d*e?f\"g<h>i|j\tk\x01", "a_b_c_d_e_f_g_h_i_j_k_"},
      {"Straße 東京 ١٢٣ ½ Ⅻ", "Straße 東京 ١٢٣ ½ Ⅻ"},
      {"e\xCC\x81", "e_"},   // a combining accent is not a letter
      {"ok😀", "ok_"},        // one character, one underscore
      {"a\xFF\xC3", "a__"},  // each stray byte of invalid text
      {"-_ 09azAZ", "-_ 09azAZ"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(sanitize_file_name(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace harvio::downloader
