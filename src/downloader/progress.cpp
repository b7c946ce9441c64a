#include "downloader/manager.hpp"
#include "platform/free_space.hpp"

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
  if (const auto& handle = manager.app_handle())
    handle->emit(kProgressEvent, json::write(to_json(progress)));
}

DownloadManager::DownloadManager(std::shared_ptr<AppHandle> app_handle,
                                 DownloadEnvironment environment)
    : app_handle_(std::move(app_handle)),
      shared_(std::make_shared<Shared>()),
      environment_(std::move(environment)) {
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

}  // namespace harvio::downloader
