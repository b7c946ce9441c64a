/*
 * Checks the exact JSON text that record_json writes for each record type: keys appear in field
 * order, absent optionals become null, strings are escaped, and numbers keep their full range.
 * Each test builds a record directly and compares the whole output, or its tail, with a literal.
 */
#include <gtest/gtest.h>

#include <limits>

#include "db/recordings.hpp"
#include "db/records.hpp"

namespace harvio::db {
namespace {

TEST(RecordsJson, SettingsKeepFieldOrderNullsAndEscapes) {
  // client_id is absent so it must appear as null, and the secret holds every character that needs
  // escaping plus two non-ASCII bytes.
  const Settings settings{std::nullopt,
                          "q\"\\/\b\f\n\r\t\x01\x1f\xc3\xa9",
                          "http://localhost:57351/oauth/callback",
                          "C:\\Users\\me\\Downloads",
                          "1h",
                          3,
                          -3,
                          "{id}",
                          "dark",
                          12};
  EXPECT_EQ(record_json(settings),
            R"({"client_id":null,"client_secret":"q\"\\/\b\f\n\r\t\u0001\u001f)"
            "\xc3\xa9"
            R"(","redirect_uri":"http://localhost:57351/oauth/callback",)"
            R"("download_folder":"C:\\Users\\me\\Downloads","auto_sync_interval":"1h",)"
            R"("parallel_downloads":3,"retry_attempts":-3,"file_naming_pattern":"{id}",)"
            R"("theme":"dark","sync_history_limit":12})");
}

TEST(RecordsJson, RecordingWritesItsTwelveKeys) {
  // file_size is 5'000'000'000, past the 32-bit range, so the expected text shows that it is
  // written as a full 64-bit integer.
  Recording r{"f1",          "123", "Standup", "h@x", "2025-03-07T09:00:00Z", 30,
              5'000'000'000, "MP4", "pending", 0.0,   std::nullopt,           "https://dl/f1"};
  // A progress of 0.0 is written as "0.0", keeping its decimal point.
  EXPECT_EQ(record_json(r),
            R"({"id":"f1","meeting_id":"123","meeting_name":"Standup","host":"h@x",)"
            R"("start_time":"2025-03-07T09:00:00Z","duration":30,"file_size":5000000000,)"
            R"("recording_type":"MP4","download_status":"pending","download_progress":0.0,)"
            R"("local_path":null,"download_url":"https://dl/f1"})");
  r.download_progress = 42.5;
  r.local_path = "/d/f1.mp4";
  EXPECT_TRUE(record_json(r).ends_with(
      R"("download_progress":42.5,"local_path":"/d/f1.mp4","download_url":"https://dl/f1"})"));
  // NaN has no JSON form and is written as null.
  r.download_progress = std::numeric_limits<double>::quiet_NaN();
  EXPECT_TRUE(record_json(r).ends_with(
      R"("download_progress":null,"local_path":"/d/f1.mp4","download_url":"https://dl/f1"})"));
  r.meeting_name = "\xc0\xaf";
  // Bytes that are not valid UTF-8 must come out exactly as json::write writes that string on its
  // own, whatever that is.
  EXPECT_TRUE(record_json(r).contains(json::write(json::Value(r.meeting_name))));
}

TEST(RecordsJson, HistoryLogAndStatistics) {
  EXPECT_EQ(
      record_json(SyncHistory{7, "t", "success", 4, std::nullopt}),
      R"({"id":7,"sync_time":"t","status":"success","records_found":4,"error_message":null})");
  EXPECT_EQ(
      record_json(SyncHistory{8, "t", "failed", 0, "why"}).ends_with(R"("error_message":"why"})"),
      true);
  EXPECT_EQ(record_json(AppLog{3, "t", "sync", "info", "m"}),
            R"({"id":3,"timestamp":"t","category":"sync","level":"info","message":"m"})");
  // storage_used is 9'000'000'000 and last_sync_time is absent, so the output must show the full
  // integer and a null.
  EXPECT_EQ(record_json(DashboardStats{5, 1, 2, 1, 9'000'000'000, std::nullopt}),
            R"({"total_recordings":5,"downloaded_files":1,"pending_downloads":2,)"
            R"("failed_downloads":1,"storage_used":9000000000,"last_sync_time":null})");
}

}  // namespace
}  // namespace harvio::db
