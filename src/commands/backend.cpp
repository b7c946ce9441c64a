/*
 * Starts the back end. It first checks that the database initialises, then makes the shared
 * Backend and its download manager, and finally starts the detached scheduler thread on the app
 * handle, download manager and endpoints.
 */
#include "commands/backend.hpp"

#include <system_error>
#include <thread>

#include "db/connection.hpp"
#include "downloader/manager.hpp"
#include "services/scheduler.hpp"

namespace harvio::commands {

Result<std::shared_ptr<Backend>> start_backend(BackendConfig config) {
  // The error is written as JSON, so it appears quoted and escaped in the text.
  if (auto db = db::init_db(); !db)
    return fail("Failed to initialize local SQLite database: " +
                json::write(json::Value(db.error())));

  auto backend = std::make_shared<Backend>();
  backend->config = std::move(config);
  backend->downloads = std::make_shared<downloader::DownloadManager>(backend->config.app);
  try {
    std::thread(services::run_scheduler, backend->config.app, backend->downloads,
                backend->config.endpoints)
        .detach();
  } catch (const std::system_error&) {
    return fail("failed to spawn thread");
  }
  return backend;
}

}  // namespace harvio::commands
