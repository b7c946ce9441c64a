/*
 * Checks the JSON form of DownloadProgress: all eight keys in member order, a whole-number double
 * written with .0, and a missing error message written as null. Also checks that a manager built
 * with a null handle starts with no downloads, and that emitting progress through it raises no
 * failure.
 */
#include <gtest/gtest.h>

#include "downloader/manager.hpp"
#include "support/json.hpp"

namespace harvio::downloader {
namespace {

TEST(DownloadProgressJson, WritesAllEightKeysInOrder) {
  DownloadProgress running{"r1", "downloading", 12.5, 125, 1000, 50, 17, std::nullopt};
  EXPECT_EQ(json::write(to_json(running)),
            R"({"id":"r1","status":"downloading","progress":12.5,"bytes_downloaded":125,)"
            R"("total_bytes":1000,"speed_bps":50,"eta_seconds":17,"error_message":null})");
  DownloadProgress failed{"r2", "failed", 0, 0, 0, 0, 0, "Server returned HTTP 404 Not Found"};
  EXPECT_EQ(json::write(to_json(failed)),
            R"({"id":"r2","status":"failed","progress":0.0,"bytes_downloaded":0,)"
            R"("total_bytes":0,"speed_bps":0,"eta_seconds":0,)"
            R"("error_message":"Server returned HTTP 404 Not Found"})");
}

TEST(DownloadManager, StartsWithNoActiveDownload) {
  DownloadManager manager(nullptr);
  EXPECT_EQ(manager.active_count(), 0U);
  emit_progress(manager, DownloadProgress{});  // no handle: nothing to reach, no failure
}

}  // namespace
}  // namespace harvio::downloader
