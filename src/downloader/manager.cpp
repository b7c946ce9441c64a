/*
 * Keeps the map of active downloads, from id to pause sender, which is only touched inside
 * with_active_downloads. `spawn_download` and `process_queue` start tasks through `start_task`.
 * Each task runs `run_download_task`, which removes its own entry and then either refills the
 * queue or marks the row failed. `pause_active_download` removes the entry, signals the task and
 * stores the paused status.
 */
#include "downloader/manager.hpp"

#include <fmt/format.h>

#include <exception>
#include <optional>
#include <utility>
#include <vector>

#include "db/app_log.hpp"
#include "db/connection.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/statement.hpp"
#include "downloader/download_task.hpp"
#include "platform/free_space.hpp"

namespace harvio::downloader {

namespace {

namespace word = db::status_word;

// The byte counts, speed and ETA are zero, and the event carries no failure text.
DownloadProgress zero_event(const std::string& id, std::string_view status, double progress) {
  return DownloadProgress{id, std::string(status), progress, 0, 0, 0, 0, std::nullopt};
}

// Registers `id` with a fresh pause signal and starts its task, which waits
// for the earlier tasks of the id to be done with the file. Called with the
// active-downloads lock held; the task needs the lock only at its end.
// Answers the runtime's text when it refused the task; the entry is then
// gone again.
std::optional<std::string> start_task(const std::shared_ptr<DownloadManager>& manager,
                                      ActiveDownloads& active, const std::string& id) {
  auto [sender, receiver] = tasks::make_pause_signal();
  active.insert_or_assign(id, std::move(sender));
  auto pause = std::make_shared<tasks::PauseReceiver>(std::move(receiver));
  // The turn is taken under the lock, so tasks of one id queue in the order they started.
  auto turn = std::make_shared<FileTurns::Turn>(manager->file_turns().take(id));
  std::optional<std::string> refusal;
  manager->runtime().spawn_detached(
      [manager, id, pause, turn] {
        turn->wait();
        run_download_task(manager, id, std::move(*pause));
      },
      [&](const std::string& text) { refusal = text; });
  // `refusal` is checked right after spawn_detached returns, so only a refusal reported during
  // that call removes the entry.
  if (refusal)
    active.erase(id);
  return refusal;
}

// The stored progress of a row, read through a connection of its own; 0 when
// the row cannot be read, the failure text when no connection opens.
Result<double> stored_progress(const std::string& id) {
  auto db = db::open_db();
  if (!db)
    return fail(std::move(db.error()));
  auto recording = db::load_recording(*db, id);
  // A missing or unreadable row counts as progress 0.
  return recording ? recording->download_progress : 0.0;
}

// Up to `limit` ids of "pending" rows, in the order the database gives them.
Result<std::vector<std::string>> pending_ids(db::Connection& db, std::int64_t limit) {
  auto statement =
      db::Statement::prepare(db, "SELECT id FROM recordings WHERE download_status = ? LIMIT ?",
                             db::status_word::pending, limit);
  if (!statement)
    return fail(std::move(statement.error()));
  std::vector<std::string> ids;
  for (;;) {
    auto has_row = statement->step();
    // A step error ends the loop like the last row does, and the ids read so far are returned.
    if (!has_row || !*has_row)
      break;
    if (auto id = statement->text(0))
      ids.push_back(std::move(*id));
  }
  return ids;
}

}  // namespace

DownloadManager::DownloadManager(std::shared_ptr<AppHandle> app_handle,
                                 DownloadEnvironment environment)
    : app_handle_(std::move(app_handle)),
      shared_(std::make_shared<Shared>()),
      environment_(std::move(environment)) {
  // Missing hooks are filled with the platform free-space query and the steady clock.
  if (!environment_.free_space)
    environment_.free_space = platform::get_free_space;
  if (!environment_.now)
    environment_.now = [] { return std::chrono::steady_clock::now(); };
}

tasks::TaskRuntime& DownloadManager::runtime() const {
  return environment_.runtime ? *environment_.runtime : tasks::TaskRuntime::global();
}

bool DownloadManager::is_active(const std::string& id) const {
  return with_active_downloads([&](const ActiveDownloads& active) { return active.contains(id); });
}

std::size_t DownloadManager::active_count() const {
  return with_active_downloads([](const ActiveDownloads& active) { return active.size(); });
}

Status spawn_download(const std::shared_ptr<DownloadManager>& manager, const std::string& id) {
  auto refusal = manager->with_active_downloads([&](ActiveDownloads& active) {
    return active.contains(id) ? std::nullopt : start_task(manager, active, id);
  });
  // The failure is recorded outside the lock. The call still answers success, and an id that is
  // already active is left alone.
  if (refusal)
    mark_download_failed(*manager, id, *refusal);
  return {};
}

Status pause_active_download(DownloadManager& manager, const std::string& id) {
  return manager.with_active_downloads([&](ActiveDownloads& active) -> Status {
    auto entry = active.find(id);
    if (entry == active.end())
      return {};
    auto sender = std::move(entry->second);
    // The entry is removed before the signal is sent, so a new start of the id creates its own
    // entry and sender.
    active.erase(entry);
    static_cast<void>(sender->send());

    auto db = db::open_db();
    if (!db)
      return fail(std::move(db.error()));
    // The row's stored progress is read through a second connection, while the task itself writes
    // its own paused state once it sees the signal.
    auto progress = stored_progress(id);
    if (!progress)
      return fail(std::move(progress.error()));
    auto written = db::update_download_status(*db, id, word::paused, *progress, std::nullopt);
    if (!written)
      return written;
    emit_progress(manager, zero_event(id, word::paused, *progress));
    return {};
  });
}

Status process_queue(const std::shared_ptr<DownloadManager>& manager) {
  auto db = db::open_db();
  if (!db)
    return fail(std::move(db.error()));
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(std::move(settings.error()));
  const auto running = static_cast<std::int64_t>(manager->active_count());
  if (manager->environment().queue_counted)
    manager->environment().queue_counted();
  const std::int64_t slots = settings->parallel_downloads;
  if (slots <= running)
    return {};
  // For example, with 3 parallel downloads allowed and 1 running, up to 2 pending ids are read.
  auto ids = pending_ids(*db, slots - running);
  if (!ids)
    return fail(std::move(ids.error()));
  for (const auto& id : *ids) {
    bool full = false;
    auto refusal = manager->with_active_downloads([&](ActiveDownloads& active) {
      // The count is checked again under the lock for each id, because tasks may start or end
      // during the loop; once the slots are full, the rest are left pending.
      full = static_cast<std::int64_t>(active.size()) >= slots;
      if (full || active.contains(id))
        return std::optional<std::string>();
      emit_progress(*manager, zero_event(id, word::downloading, 0.0));
      return start_task(manager, active, id);
    });
    if (full)
      break;
    if (refusal)
      mark_download_failed(*manager, id, *refusal);
  }
  return {};
}

void run_download_task(std::shared_ptr<DownloadManager> manager, std::string id,
                       tasks::PauseReceiver pause) {
  Status result;
  try {
    result = download_recording(id, manager, pause);
  } catch (...) {
    // An exception escaping the download becomes a failure with the task's panic text.
    result = fail(tasks::panic_text(tasks::current_task_number(), std::current_exception()));
  }
  // Only the task's own entry: after a pause and a new start of the same id
  // the entry belongs to the new task.
  manager->with_active_downloads([&](ActiveDownloads& active) {
    auto entry = active.find(id);
    if (entry != active.end() && pause.pairs_with(*entry->second))
      active.erase(entry);
  });
  // A paused or completed download answers success and frees a slot for the next pending row.
  if (result)
    static_cast<void>(process_queue(manager));
  else
    mark_download_failed(*manager, id, result.error());
}

void mark_download_failed(const DownloadManager& manager, const std::string& id,
                          const std::string& failure) {
  // When no connection opens, the row and log stay unchanged, but the failure event is still
  // emitted.
  if (auto db = db::open_db()) {
    static_cast<void>(db::update_download_status(*db, id, word::failed, 0.0, std::nullopt));
    auto name = db::load_meeting_name(*db, id);
    static_cast<void>(
        db::insert_app_log(*db, "download", "error",
                           fmt::format("Download failed for {}: {}", name ? *name : id, failure)));
  }
  emit_progress(manager, DownloadProgress{id, std::string(word::failed), 0.0, 0, 0, 0, 0, failure});
}

}  // namespace harvio::downloader
