#pragma once

#include <cstdint>
#include <deque>
#include <functional>
#include <memory>

#include "commands/host.hpp"
#include "platform/desktop.hpp"
#include "support/app_handle.hpp"
#include "support/result.hpp"
#include "zoom/endpoints.hpp"
#include "zoom/oauth.hpp"

namespace harvio::downloader {
class DownloadManager;
}

namespace harvio::commands {

// The port of the loopback listener that receives Zoom's OAuth redirect.
inline constexpr std::uint16_t kOAuthCallbackPort = zoom::oauth_callback_port;

// What the host hands to the back end. The program passes the default
// endpoints and port; tests point them at a fake Zoom server.
struct BackendConfig {
  std::shared_ptr<AppHandle> app;              // events: "download-progress", "sync-complete"
  std::shared_ptr<platform::Desktop> desktop;  // opening, folder picker
  std::shared_ptr<MainThread> main;            // where held "main" commands resume
  zoom::Endpoints endpoints;
  std::uint16_t oauth_port = kOAuthCallbackPort;
};

// The running back end: the one download manager and what the commands need.
// Made once by start_backend and kept by the host for the life of the process.
struct Backend {
  BackendConfig config;
  std::shared_ptr<downloader::DownloadManager> downloads;

  // The dispatcher's own state; touched on the main thread only. While a
  // "main" command that answers later (the folder picker) has not answered,
  // later "main" calls wait here in arrival order.
  bool main_answer_pending = false;
  std::deque<std::function<void()>> held_calls;
};

// The back-end half of the setup step, the same for the program and the test
// host: init_db (its connection closed at once), the one DownloadManager,
// then the scheduler thread (detached; first pass 10 seconds later). Called
// once, on the main thread, before the first call is dispatched.
// Failure texts: "Failed to initialize local SQLite database: \"...\"" and
// "failed to spawn thread"; the host prints the text and exits with 101.
Result<std::shared_ptr<Backend>> start_backend(BackendConfig config);

}  // namespace harvio::commands
