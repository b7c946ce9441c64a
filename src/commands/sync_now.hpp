#pragma once

#include <cstdint>
#include <memory>

#include "support/result.hpp"
#include "zoom/endpoints.hpp"

namespace harvio::downloader {
class DownloadManager;
}

namespace harvio::commands {

// The manual synchronisation: the scheduled run's steps with the page's
// texts, no event, and every failure answered. A task.
Result<std::int32_t> sync_recordings_now(
    const zoom::Endpoints& endpoints,
    const std::shared_ptr<downloader::DownloadManager>& downloads);

}  // namespace harvio::commands
