/*
 * Checks build_file_path and sanitize_file_name. build_file_path fills a pattern's brace tokens
 * from a db::Recording, adds an extension chosen by the recording type, splits on slashes and
 * backslashes, and joins the result under a folder. The tables cover token filling, date
 * fallbacks, extension rules, and how empty values, "." and ".." levels are kept from leading
 * outside the folder. The long-name tests check that each component stays within 255 bytes, stays
 * valid UTF-8 and stays distinct for each file of a meeting.
 */
#include "downloader/target_path.hpp"

#include <gtest/gtest.h>
#include <unicode/utf8.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "db/records.hpp"

namespace harvio::downloader {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;

// A year folder, a month-name folder, a meeting folder, and a file name made of topic, type and
// id.
constexpr std::string_view kDefaultPattern =
    "{yyyy}/{mm}/{meeting_name}_{meeting_id}/{meeting_name}_{recording_type}_{id}";

// The colon in the topic shows sanitising: it becomes an underscore in each place the topic is
// used.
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
  // Traced: 2024-01-15 gives 2024 and, through {mm}, the month name January rather than 01.
  EXPECT_EQ(build_file_path("/home/ana/Rec", kDefaultPattern, sample()),
            "/home/ana/Rec/2024/January/Team Sync_ Q1_987/"
            "Team Sync_ Q1_shared_screen_with_speaker_view_abc-123.mp4");
}

// The name labels each generated test, both through PrintTo and through the name generator passed
// to INSTANTIATE_TEST_SUITE_P.
struct PathCase {
  std::string name;
  std::string folder;
  std::string pattern;
  std::string start_time;
  std::string recording_type;
  std::string expected;

  friend void PrintTo(const PathCase& c, std::ostream* out) { *out << c.name; }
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

// Extension rules: audio anywhere in the type gives .m4a, CHAT_FILE gives .txt, TIMELINE gives
// .json, and anything else gives .mp4. A .mp4 ending is kept only on an exact, case-matching
// match. A month that is out of range or unreadable makes {mm} the word Month, while {month_num}
// keeps the raw digits after sanitising, so +3 becomes _3. A leading slash or backslash replaces
// the folder, and an empty folder gives a relative path.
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
  // The month field takes bytes 5 and 6, which are '0' and the lead byte of é. So {mm} falls back
  // to Month and {month_num} shows the stray byte as an underscore, while {dd} reads bytes 8 and 9
  // as written.
  recording.start_time =
      "2024-0\xC3\xA9"
      "1T";  // byte 7 falls inside "é"
  auto path = build_file_path("/r", "{yyyy}_{mm}_{month_num}_{dd}", recording);
  EXPECT_EQ(path, "/r/2024_Month_0__1T.mp4");
}

TEST(BuildFilePath, NoValueAndNoPatternTakeThePathOutOfTheFolder) {
  struct Case {
    std::string topic;
    std::string folder;
    std::string pattern;
    std::string expected;
  };
  // With an empty topic, a level made only of the token disappears rather than leaving an empty
  // component, and a level that fills in as . or .. is dropped. A topic that is itself .. or / is
  // sanitised and stays an ordinary name. The last component never counts as .., because the
  // extension is added to it.
  const Case cases[] = {
      {"", "/r", "{meeting_name}/{id}", "/r/abc-123.mp4"},
      {"", "/r", "{meeting_name}\\{id}", "/r/abc-123.mp4"},
      {"", "", "{meeting_name}/{id}", "abc-123.mp4"},
      {"", "", "{meeting_name}//{id}", "abc-123.mp4"},
      {"", "/r", "{yyyy}/{meeting_name}/{id}", "/r/2024/abc-123.mp4"},
      {"", "/r", "{meeting_name}/", "/r/.mp4"},
      {"", "/r", ".{meeting_name}./{id}", "/r/abc-123.mp4"},
      {"", "/r", "{yyyy}/..{meeting_name}/{id}", "/r/2024/abc-123.mp4"},
      // "." and ".." are dropped whoever wrote them.
      {"", "/r", "{meeting_name}/../{id}", "/r/abc-123.mp4"},
      {"x", "/r", "{meeting_name}/../{id}", "/r/x/abc-123.mp4"},
      {"", "/r", "../{id}", "/r/abc-123.mp4"},
      {"", "/r", "..\\..\\{id}", "/r/abc-123.mp4"},
      {"", "/r", "a/../../{id}", "/r/a/abc-123.mp4"},
      {"", "", "../{id}", "abc-123.mp4"},
      {"", "/r", "./{id}", "/r/abc-123.mp4"},
      {"", "/r", ".{meeting_name}/{id}", "/r/abc-123.mp4"},
      {"", "/r", "/srv/../{id}", "/srv/abc-123.mp4"},
      // What else the pattern itself says stays as written.
      {"", "/r", "/srv/{meeting_name}/{id}", "/srv/abc-123.mp4"},
      {"", "/r", "a//{id}", "/r/a//abc-123.mp4"},
      {"", "/r", "{id}/{meeting_name}", "/r/abc-123/.mp4"},
      {"", "/r", "{id}/..", "/r/abc-123/...mp4"},
      // Names that point nowhere else: ordinary names.
      {"", "/r", "{meeting_name} /{id}", "/r/ /abc-123.mp4"},
      {"..", "/r", "{meeting_name}/{id}", "/r/__/abc-123.mp4"},
      {"/", "/r", "{meeting_name}{id}", "/r/_abc-123.mp4"},
      {"   ", "/r", "{meeting_name}/{id}", "/r/   /abc-123.mp4"},
  };
  for (const auto& c : cases) {
    auto recording = sample();
    recording.meeting_name = c.topic;
    EXPECT_EQ(build_file_path(c.folder, c.pattern, recording), c.expected)
        << "pattern " << c.pattern << ", folder " << c.folder;
  }
}

TEST(BuildFilePath, EveryRelativePatternStaysInsideTheFolder) {
  // Every three-level pattern first/second/first\{id} from these levels is filled with each topic,
  // and the normalised result must lie strictly below the folder.
  const std::string levels[] = {
      "..", ".", "", "{meeting_name}", ".{meeting_name}", "{meeting_name}.", "..{meeting_name}",
      "a"};
  const std::string topics[] = {"", "x", ".", "..", "/"};
  const fs::path folder = "/r/d";
  for (const auto& first : levels) {
    if (first.empty())
      continue;  // a pattern that begins with "/" is a full path
    for (const auto& second : levels) {
      const std::string pattern = first + "/" + second + "/" + first + "\\{id}";
      for (const auto& topic : topics) {
        auto recording = sample();
        recording.meeting_name = topic;
        const fs::path path = build_file_path(folder.string(), pattern, recording);
        // lexically_relative gives an empty path or one starting with .. when the path is outside
        // the folder, and . when the two are equal.
        const auto below = path.lexically_normal().lexically_relative(folder);
        EXPECT_FALSE(below.empty() || *below.begin() == ".." || *below.begin() == ".")
            << path << " from pattern " << pattern << ", topic " << topic;
      }
    }
  }
}

TEST(BuildFilePath, ANulBecomesAnUnderscoreInThePatternTheValuesAndTheFolder) {
  auto recording = sample();
  recording.meeting_name = "a\0b"s;
  recording.id = "abc\0"s;
  // Each NUL becomes one underscore wherever it comes from. Here the id's trailing NUL meets the
  // pattern's NUL, which gives abc__.
  EXPECT_EQ(build_file_path("/r"s, "{id}\0/x"s, recording), "/r/abc__/x.mp4");
  EXPECT_EQ(build_file_path("/r\0/x"s, "{meeting_name}"s, recording), "/r_/x/a_b.mp4");
  EXPECT_EQ(build_file_path("/r"s, "\0/{id}"s, recording), "/r/_/abc_.mp4");
}

// U8_NEXT advances index over one code point and sets c negative on an ill-formed sequence.
bool is_valid_utf8(std::string_view text) {
  const auto* bytes = reinterpret_cast<const std::uint8_t*>(text.data());
  const auto length = static_cast<int32_t>(text.size());
  for (int32_t index = 0; index < length;) {
    UChar32 c = 0;
    U8_NEXT(bytes, index, length, c);
    if (c < 0)
      return false;
  }
  return true;
}

// Only the components below the folder are returned, so the length check sees just what
// build_file_path produced.
std::vector<std::string> components_below(std::string_view folder, std::string_view path) {
  std::vector<std::string> components;
  for (const auto& part : fs::path(path).lexically_relative(folder))
    components.push_back(part.string());
  return components;
}

// These tests create the files on disk, in a folder named after the process that is removed after
// each test.
class LongNames : public testing::Test {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("harvio-long-names-" + std::to_string(::getpid()));
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  // A Zoom file id is a UUID, which is what pushes a long topic past the limit.
  static db::Recording meeting_file(std::string topic, std::string type) {
    auto r = sample();
    r.id = "f09340e1-cdc3-4eae-9a74-98f9febe9ef5";
    r.meeting_name = std::move(topic);
    r.recording_type = std::move(type);
    return r;
  }

  fs::path folder_;
};

TEST_F(LongNames, ALongComponentIsCutBeforeAHashOfTheWholeComponentAndTheExtension) {
  const auto path =
      build_file_path("/r", kDefaultPattern,
                      meeting_file(std::string(200, 'A'), "shared_screen_with_speaker_view"));
  const auto topic_part = std::string(200, 'A') + "_987";
  // The file name of 200 A's, type and id would pass 255 bytes, so it is cut inside the id and
  // finished with ~, an eight-character hash and the extension, for exactly 255 bytes. The
  // 204-byte meeting folder fits and is kept whole.
  EXPECT_EQ(path, "/r/2024/January/" + topic_part + "/" + std::string(200, 'A') +
                      "_shared_screen_with_speaker_view_f09340e1-~7619b47b.mp4");
}

TEST_F(LongNames, EveryComponentFitsStaysUtf8AndNamesEachFileOfAMeetingApart) {
  // The leading A moves every three-byte boundary off a multiple of three, so a cut at a fixed
  // byte count can fall inside a character.
  std::string cjk = "A";
  std::string letters_of_four_bytes;
  std::string emoji;
  for (int i = 0; i < 100; ++i) {
    cjk += "会";
    letters_of_four_bytes += "𠀀";
    emoji += "😀";
  }
  const std::string topics[] = {std::string(200, 'A'), cjk, letters_of_four_bytes, emoji + emoji};
  const std::string types[] = {"shared_screen_with_speaker_view", "shared_screen_with_gallery_view",
                               "audio_only"};
  // For each long multibyte topic, every path must come out the same twice, be valid UTF-8, keep
  // each component within 255 bytes, keep its extension, differ from the other types' paths, and
  // be creatable on disk.
  for (const auto& topic : topics) {
    std::vector<std::string> paths;
    for (const auto& type : types) {
      const auto path =
          build_file_path(folder_.string(), kDefaultPattern, meeting_file(topic, type));
      EXPECT_EQ(path,
                build_file_path(folder_.string(), kDefaultPattern, meeting_file(topic, type)));
      EXPECT_TRUE(is_valid_utf8(path)) << path;
      for (const auto& component : components_below(folder_.string(), path))
        EXPECT_LE(component.size(), 255u) << component;
      EXPECT_TRUE(path.ends_with(type == "audio_only" ? ".m4a" : ".mp4")) << path;
      for (const auto& earlier : paths)
        EXPECT_NE(path, earlier);
      paths.push_back(path);

      std::error_code error;
      fs::create_directories(fs::path(path).parent_path(), error);
      EXPECT_FALSE(error) << error.message() << ": " << path;
      EXPECT_TRUE(std::ofstream(path).good()) << path;
    }
  }
}

TEST_F(LongNames, OnlyNamesOver255BytesAreCutAndNeverTheFolder) {
  const std::string long_folder = "/r/" + std::string(300, 'f');
  struct Case {
    std::size_t id_length;
    bool cut;
  };
  // With only the id as the file name, 251 bytes plus .mp4 is exactly 255 and stays whole, while
  // 252 goes one over and is cut back to 255 with a ~. The 300-byte folder component is longer
  // than the limit, yet it is kept as given.
  for (const auto& c : {Case{251, false}, Case{252, true}}) {
    auto recording = sample();
    recording.id = std::string(c.id_length, 'i');
    const auto path = build_file_path(long_folder, "{id}", recording);
    ASSERT_TRUE(path.starts_with(long_folder + "/")) << path;
    const auto file_name = path.substr(long_folder.size() + 1);
    EXPECT_EQ(file_name.find('~') != std::string::npos, c.cut) << file_name;
    EXPECT_EQ(file_name.size(), 255u);
  }
}

TEST(SanitizeFileName, KeepsLettersNumeralsSpaceHyphenUnderscoreOnly) {
  struct Case {
    std::string in;
    std::string out;
  };
  // Letters and numerals of any script, ½ and Ⅻ included, are kept. Every other character becomes
  // one underscore, each dot among them, and so does each byte of invalid UTF-8.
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
