/*
 * Runs one synchronisation with Zoom: checks the stored tokens and client credentials, refreshes
 * the access token when it is near expiry, lists recordings, stores them and records the outcome
 * in the sync history and app log. Scheduled and manual runs share this path and differ only in
 * the SyncTexts table chosen at the start. usable_access_token and record_listing write their own
 * failure rows before answering, so run_sync only passes their failures on. Only a listing
 * recorded as a success emits the completion event and feeds the download queue.
 */
#include "services/sync_run.hpp"

#include <fmt/format.h>

#include "db/app_log.hpp"
#include "db/history.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/tokens.hpp"
#include "downloader/manager.hpp"
#include "support/saturating.hpp"
#include "support/time.hpp"
#include "zoom/api.hpp"

namespace harvio::services {

namespace {

// The texts and traces that differ between a scheduled and a manual run.
struct SyncTexts {
  bool credentials_history;  // a run without credentials writes a history row
  std::string_view not_connected;
  std::string_view no_credentials;
  std::string_view refreshed_log;
  std::string_view refresh_failed_log;
  std::string_view refresh_failed_answer;
  std::string_view listing_failed_log;
  std::string_view complete_log;
  // Whether a successful run emits kSyncCompleteEvent to the page.
  bool emits;
};

constexpr SyncTexts kScheduled{
    .credentials_history = true,
    .not_connected = "Zoom account not connected.",
    .no_credentials = "Client ID or Secret is not configured",
    .refreshed_log = "Auto token refreshed successfully.",
    .refresh_failed_log = "Auto token refresh failed: {}",
    .refresh_failed_answer = "Refresh error: {}",
    .listing_failed_log = "Auto sync failed: {}",
    .complete_log = "Auto sync complete. Found {} recordings.",
    .emits = true,
};

constexpr SyncTexts kManual{
    .credentials_history = false,
    .not_connected = "Zoom account not connected.",
    .no_credentials = "Zoom Client Credentials not set in Settings.",
    .refreshed_log = "Access token refreshed successfully.",
    .refresh_failed_log = "Token refresh failed: {}",
    .refresh_failed_answer = "Refresh error: {}",
    .listing_failed_log = "Sync failed: {}",
    .complete_log = "Sync complete. Found {} recordings.",
    .emits = false,
};

constexpr std::string_view kCredentialsMissingHistory = "Client ID or Secret is not configured";
// Refresh when 299 seconds or fewer remain: with now = 1000, expires_at 1299 refreshes (1299 >
// 1299 is false) while 1300 keeps the stored token.
constexpr std::int64_t kRefreshMargin = 299;

std::string fill(std::string_view pattern, std::string_view value) {
  // Patterns come from SyncTexts at run time, so fmt::runtime skips the compile-time check; each
  // pattern holds one {}.
  return fmt::format(fmt::runtime(pattern), value);
}

// Makes sure the access token is usable; answers the token to list with.
Result<std::string> usable_access_token(db::Connection& db, const SyncTexts& texts,
                                        const SyncEnvironment& environment,
                                        const db::Settings& settings, db::ZoomTokens tokens) {
  // An empty clock falls back to the system clock; run_auto_sync always passes an empty one.
  const std::int64_t now = environment.unix_now ? environment.unix_now() : harvio::unix_now();
  // expires_at - now > margin, without overflow for any stored value.
  if (tokens.expires_at > saturating_add(now, kRefreshMargin))
    return std::move(tokens.access_token);

  // client_id and client_secret are dereferenced safely here only because run_sync has already
  // checked both are set and non-empty.
  auto refreshed =
      zoom::refresh_access_token(environment.endpoints, *settings.client_id,
                                 *settings.client_secret, tokens.refresh_token, environment.limits);
  if (!refreshed) {
    const std::string& e = refreshed.error();
    // The history text is the same for both kinds; a failed history write is answered instead of
    // the refresh error and skips the log row.
    if (auto row = db::insert_sync_history(db, db::sync_status_word::failed, 0,
                                           fill("Token refresh failed: {}", e));
        !row)
      return fail(row.error());
    (void)db::insert_app_log(db, "auth", "error", fill(texts.refresh_failed_log, e));
    return fail(fill(texts.refresh_failed_answer, e));
  }
  // The expiry is derived from the same now used for the check; a failed save fails the run even
  // though the refresh succeeded.
  if (auto saved = db::save_tokens(db, refreshed->access_token, refreshed->refresh_token,
                                   refreshed->expires_at(now), refreshed->scope);
      !saved)
    return fail(saved.error());
  (void)db::insert_app_log(db, "auth", "success", texts.refreshed_log);
  return std::move(refreshed->access_token);
}

// A listing that could read no window and found no row is a failure.
bool read_nothing(const zoom::RecordingsListing& listing) {
  // Every window failed and nothing was read; if any row came back, or any window was read, the
  // listing counts as a success and its failed windows are only logged.
  return listing.rows.empty() && !listing.failed_windows.empty() &&
         static_cast<int>(listing.failed_windows.size()) == listing.windows_listed;
}

Result<std::int32_t> record_listing(db::Connection& db, const SyncTexts& texts,
                                    const zoom::RecordingsListing& listing) {
  if (read_nothing(listing)) {
    // The first failed window supplies the text for the history row, the log row and the answer.
    const std::string& e = listing.failed_windows.front().text;
    if (auto row = db::insert_sync_history(db, db::sync_status_word::failed, 0, e); !row)
      return fail(row.error());
    (void)db::insert_app_log(db, "sync", "error", fill(texts.listing_failed_log, e));
    return fail(e);
  }
  // A failed insert answers its error before any history row is written.
  if (auto inserted = db::insert_recordings(db, listing.rows); !inserted)
    return fail(inserted.error());
  // n is the number of rows in the listing, whatever insert_recordings made of them.
  const auto n = static_cast<std::int32_t>(listing.rows.size());
  if (auto row = db::insert_sync_history(db, db::sync_status_word::success, n, std::nullopt); !row)
    return fail(row.error());
  for (const auto& window : listing.failed_windows) {
    (void)db::insert_app_log(db, "sync", "error",
                             fmt::format("Could not list recordings from {} to {}: {}", window.from,
                                         window.to, window.text));
  }
  (void)db::insert_app_log(db, "sync", "success", fmt::format(fmt::runtime(texts.complete_log), n));
  return n;
}

}  // namespace

Result<std::int32_t> run_sync(SyncKind kind, const SyncEnvironment& environment, AppHandle& app,
                              const std::shared_ptr<downloader::DownloadManager>& downloads) {
  const SyncTexts& texts = kind == SyncKind::scheduled ? kScheduled : kManual;
  auto db = db::open_db();
  if (!db)
    return fail(db.error());
  auto tokens = db::load_tokens(*db);
  if (!tokens)
    return fail(tokens.error());
  // No stored token row is not an error of the database but means no account is connected.
  if (!*tokens)
    return fail(std::string(texts.not_connected));
  auto settings = db::load_settings(*db);
  if (!settings)
    return fail(settings.error());

  // An unset and an empty credential count alike; only the scheduled run writes a history row, and
  // a failure to write it is ignored.
  if (settings->client_id.value_or("").empty() || settings->client_secret.value_or("").empty()) {
    if (texts.credentials_history)
      (void)db::insert_sync_history(*db, db::sync_status_word::failed, 0,
                                    std::string(kCredentialsMissingHistory));
    return fail(std::string(texts.no_credentials));
  }

  auto access_token = usable_access_token(*db, texts, environment, *settings, std::move(**tokens));
  if (!access_token)
    return fail(access_token.error());

  const auto listing = zoom::fetch_all_recordings(environment.endpoints, *access_token,
                                                  settings->sync_history_limit, environment.limits);
  auto n = record_listing(*db, texts, listing);
  if (!n)
    return n;
  // Only scheduled runs emit; a manual run's count reaches the page as the answer instead.
  if (texts.emits)
    app.emit(kSyncCompleteEvent, std::to_string(*n));
  (void)downloader::process_queue(downloads);
  return n;
}

// The run's answer is dropped; its outcome survives only in the history and log rows it wrote.
void run_auto_sync(std::shared_ptr<AppHandle> app,
                   std::shared_ptr<downloader::DownloadManager> downloads,
                   zoom::Endpoints endpoints) {
  (void)run_sync(SyncKind::scheduled, SyncEnvironment{std::move(endpoints), {}}, *app, downloads);
}

}  // namespace harvio::services
