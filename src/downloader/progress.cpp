/*
 * Turns a DownloadProgress into the event's JSON object and hands it to the app handle, which
 * sends it to the page.
 */
#include "downloader/manager.hpp"

namespace harvio::downloader {

json::Value to_json(const DownloadProgress& progress) {
  json::Value out = json::Value::object();
  out["id"] = progress.id;
  out["status"] = progress.status;
  out["progress"] = progress.progress;
  out["bytes_downloaded"] = progress.bytes_downloaded;
  out["total_bytes"] = progress.total_bytes;
  out["speed_bps"] = progress.speed_bps;
  out["eta_seconds"] = progress.eta_seconds;
  out["error_message"] =
      progress.error_message ? json::Value(*progress.error_message) : json::Value(nullptr);
  return out;
}

void emit_progress(const DownloadManager& manager, const DownloadProgress& progress) {
  // With no app handle, nothing is sent; the event is simply dropped.
  if (const auto& handle = manager.app_handle())
    handle->emit(kProgressEvent, json::write(to_json(progress)));
}

}  // namespace harvio::downloader
