/*
 * Runs the shared sync service as a manual run with the given endpoints, the rest of its
 * environment defaulted, and the app handle the download manager holds.
 */
#include "commands/sync_now.hpp"

#include "downloader/manager.hpp"
#include "services/sync_run.hpp"

namespace harvio::commands {

Result<std::int32_t> sync_recordings_now(
    const zoom::Endpoints& endpoints,
    const std::shared_ptr<downloader::DownloadManager>& downloads) {
  return services::run_sync(services::SyncKind::manual, services::SyncEnvironment{endpoints, {}},
                            *downloads->app_handle(), downloads);
}

}  // namespace harvio::commands
