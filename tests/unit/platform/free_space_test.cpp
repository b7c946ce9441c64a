/*
 * Checks that free space for a path that does not exist yet is measured on its nearest existing
 * ancestor, down to the current folder for a relative path.
 */
#include "platform/free_space.hpp"

#include <gtest/gtest.h>

#include <filesystem>

namespace harvio::platform {
namespace {

TEST(FreeSpace, AMissingPathIsAnsweredForItsNearestExistingAncestor) {
  const auto base = std::filesystem::temp_directory_path();
  auto deep = get_free_space(base / "harvio-no-such-folder" / "a" / "b" / "file.mp4");
  ASSERT_TRUE(deep.has_value());
  EXPECT_GT(*deep, 0U);
  EXPECT_TRUE(get_free_space("relative/missing/file.mp4").has_value()) << "asks the current folder";
}

}  // namespace
}  // namespace harvio::platform
