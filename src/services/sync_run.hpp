#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "support/app_handle.hpp"
#include "support/result.hpp"
#include "zoom/endpoints.hpp"
#include "zoom/request_rules.hpp"

namespace harvio::downloader {
class DownloadManager;
}

namespace harvio::services {

inline constexpr std::string_view kSyncCompleteEvent = "sync-complete";

// Who asked for a synchronisation: the scheduler (reports to nobody, emits
// "sync-complete") or the page (answers its count or a failure text).
enum class SyncKind { scheduled, manual };

// What a run takes from its surroundings; tests replace the clock and lower
// the limits.
struct SyncEnvironment {
  zoom::Endpoints endpoints;
  // Unix seconds (UTC); empty: the system clock.
  std::function<std::int64_t()> unix_now;
  zoom::RequestLimits limits{};
};

// One synchronisation on the calling thread, with one connection of its own
// held across the refresh and the listing: refresh when 299 seconds or less
// remain, list, insert what is new, write the history and log rows, emit
// (scheduled only) and fill the free download slots. Answers the number of
// rows listed, or the failure text that a manual run answers. A listing that
// read no window and found no row fails with the newest window's text. A
// listing that stops at its bound of files keeps the rows read before.
Result<std::int32_t> run_sync(SyncKind kind, const SyncEnvironment& environment, AppHandle& app,
                              const std::shared_ptr<downloader::DownloadManager>& downloads);

// The scheduled run, as the scheduler's detached task runs it.
void run_auto_sync(std::shared_ptr<AppHandle> app,
                   std::shared_ptr<downloader::DownloadManager> downloads,
                   zoom::Endpoints endpoints);

}  // namespace harvio::services
