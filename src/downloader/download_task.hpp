#pragma once

#include <memory>
#include <string>

#include "support/pause_signal.hpp"
#include "support/result.hpp"

namespace harvio::downloader {

class DownloadManager;

// Downloads one catalogue file into its place under the download folder:
// free-space test, folders, resume with a byte range, the body streamed to
// disk, the pause seen at the next chunk, progress to the page at most every
// half second and to the catalogue in every fifth second, "completed" at the
// end. Answers success for a completed, paused or already complete file, or
// the failure text; every write and event it makes is done when it returns.
// Blocks the calling worker for the whole transfer; holds one database
// connection of its own throughout. Never takes the active-downloads lock.
Status download_recording(const std::string& id, const std::shared_ptr<DownloadManager>& manager,
                          const tasks::PauseReceiver& pause);

}  // namespace harvio::downloader
