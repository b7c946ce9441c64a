/*
 * Checks that sync_interval gives no interval for off and fixed intervals for 15m, 1h and 1d, and
 * falls back to one hour for any other text.
 */
#include <gtest/gtest.h>

#include "services/scheduler.hpp"

namespace harvio::services {
namespace {

TEST(SyncInterval, ExactWordsAndAnHourForEverythingElse) {
  using std::chrono::seconds;
  const std::pair<std::string_view, std::optional<seconds>> cases[] = {
      {"off", std::nullopt},   {"15m", seconds(900)},   {"1h", seconds(3600)},
      {"1d", seconds(86400)},  {"OFF", seconds(3600)},  {"15M", seconds(3600)},
      {"1H", seconds(3600)},   {"2h", seconds(3600)},   {"", seconds(3600)},
      {" off", seconds(3600)}, {"off ", seconds(3600)},
  };
  // Case changes, spaces on either side and the empty string all count as other text.
  for (const auto& [word, interval] : cases)
    EXPECT_EQ(sync_interval(word), interval) << '"' << word << '"';
}

}  // namespace
}  // namespace harvio::services
