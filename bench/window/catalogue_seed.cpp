/*
 * Builds bench catalogues deterministically from row numbers. seeded_recording derives every field
 * of recording i from i alone. seed_catalogue writes those rows in one transaction, along with
 * settings and a month of history. seed_bulk_download then reworks that catalogue for a download
 * run by adding failed rows whose sizes come from bulk_file_size. Each function returns the first
 * failing Status it meets.
 */
#include "catalogue_seed.hpp"

#include <fmt/format.h>

#include <array>
#include <vector>

#include "db/connection.hpp"
#include "db/history.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/statement.hpp"
#include "db/tokens.hpp"

namespace harvio::bench {

namespace {

constexpr std::array kMeetings = {"Weekly sync",     "Design review", "All hands", "Customer call",
                                  "Sprint planning", "Retrospective", "Interview", "Training"};
constexpr std::array kTypes = {"shared_screen_with_speaker_view", "audio_only", "chat_file",
                               "active_speaker", "timeline"};
// Six of the ten entries are "completed", two "pending", one "failed" and one "paused", so
// indexing by i % 10 fixes that mix.
constexpr std::array kStatuses = {"completed", "completed", "completed", "pending",   "failed",
                                  "paused",    "completed", "pending",   "completed", "completed"};

}  // namespace

// Every three consecutive numbers share a meeting id and name suffix. Years run 2020–2025, and
// file sizes cycle through 977 values from 1 MB up to 2,929,000,000 bytes. Example: i = 7 gives
// file-00007, meeting 80000002, "Training 2", "chat_file", "pending". Ids gain digits past 99,999
// but stay distinct.
db::Recording seeded_recording(int i) {
  db::Recording r;
  r.id = fmt::format("file-{:05}", i);
  r.meeting_id = std::to_string(80'000'000 + i / 3);
  r.meeting_name =
      fmt::format("{} {}", kMeetings[static_cast<std::size_t>(i) % kMeetings.size()], i / 3);
  r.host = "host@example.com";
  r.start_time =
      fmt::format("20{:02}-{:02}-{:02}T{:02}:00:00Z", 20 + i % 6, 1 + i % 12, 1 + i % 28, i % 24);
  r.duration = 5 + i % 90;
  r.file_size = 1'000'000 + static_cast<std::int64_t>(i % 977) * 3'000'000;
  r.recording_type = kTypes[static_cast<std::size_t>(i) % kTypes.size()];
  r.download_status = kStatuses[static_cast<std::size_t>(i) % kStatuses.size()];
  // Only completed rows get progress 100 and a local path, and paused rows get 40. Other statuses
  // keep Recording's own defaults.
  if (r.download_status == "completed") {
    r.download_progress = 100;
    r.local_path = fmt::format("/home/user/Zoom/{}.mp4", r.id);
  } else if (r.download_status == "paused") {
    r.download_progress = 40;
  }
  r.download_url = fmt::format("https://zoom.example/rec/download/{}", r.id);
  return r;
}

Status seed_catalogue(int rows) {
  auto db = db::init_db();
  if (!db)
    return fail(db.error());
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(settings.error());
  // The scheduler setting is written before any rows are inserted.
  settings->auto_sync_interval = "off";
  if (auto saved = db::write_settings(*db, *settings); !saved)
    return saved;
  std::vector<db::Recording> all;
  all.reserve(static_cast<std::size_t>(rows));
  for (int i = 0; i < rows; ++i)
    all.push_back(seeded_recording(i));
  // One transaction: a listing of this size would take minutes of commits.
  if (auto began = db::execute(*db, "BEGIN"); !began)
    return began;
  if (auto inserted = db::insert_recordings(*db, all); !inserted)
    return inserted;
  if (auto committed = db::execute(*db, "COMMIT"); !committed)
    return committed;
  // Writes 30 history entries. Days 3, 10, 17 and 24 are failures with count 0, and the rest are
  // successes with count 40 + day.
  for (int day = 0; day < 30; ++day) {
    auto written = day % 7 == 3 ? db::insert_sync_history(*db, "failed", 0, "Token expired")
                                : db::insert_sync_history(*db, "success", 40 + day, std::nullopt);
    if (!written)
      return written;
  }
  return {};
}

// The result lies between 2048 and 8192 bytes. For k = 3: 7197 % 6145 = 1052, plus 2048, gives
// 3100.
std::int64_t bulk_file_size(int k) {
  return 2048 + (static_cast<std::int64_t>(k) * 2399) % 6145;
}

namespace {

// Starts from seeded rows but replaces the id ("bulk-" and three digits, never matching a "file-"
// id), status, size and address, and clears the local path so each row stays undownloaded.
std::vector<db::Recording> bulk_rows(int files, const std::string& file_base) {
  std::vector<db::Recording> rows;
  for (int k = 0; k < files; ++k) {
    auto r = seeded_recording(k);
    r.id = fmt::format("bulk-{:03}", k);
    r.meeting_name = fmt::format("Bulk file {}", k);
    r.recording_type = "shared_screen_with_speaker_view";
    r.file_size = bulk_file_size(k);
    r.download_status = "failed";
    r.download_progress = 0;
    r.local_path.reset();
    r.download_url = fmt::format("{}/file/{}", file_base, k);
    rows.push_back(std::move(r));
  }
  return rows;
}

// Downloads go to `folder`, each file named by its id, at most four at a time.
Status use_bulk_settings(db::Connection& db, const std::string& folder) {
  auto settings = db::load_settings(db);
  if (!settings)
    return fail(settings.error());
  settings->download_folder = folder;
  settings->file_naming_pattern = "{id}";
  settings->parallel_downloads = 4;
  return db::write_settings(db, *settings);
}

}  // namespace

Status seed_bulk_download(int files, const std::string& file_base, const std::string& folder) {
  auto db = db::open_db();
  if (!db)
    return fail(db.error());
  // Runs before the bulk rows are added, so afterwards only the bulk rows are not completed.
  if (auto done = db::execute(*db,
                              "UPDATE recordings SET download_status = 'completed', "
                              "download_progress = 100.0 WHERE download_status != 'completed'");
      !done)
    return done;
  if (auto began = db::execute(*db, "BEGIN"); !began)
    return began;
  if (auto inserted = db::insert_recordings(*db, bulk_rows(files, file_base)); !inserted)
    return inserted;
  if (auto committed = db::execute(*db, "COMMIT"); !committed)
    return committed;
  if (auto saved = db::save_tokens(*db, "bench-access-token", "bench-refresh-token", 4'102'444'800,
                                   std::nullopt);
      !saved)
    return saved;
  return use_bulk_settings(*db, folder);
}

}  // namespace harvio::bench
