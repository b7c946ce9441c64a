/*
 * Checks the embedded asset table against the page folder on disk: every regular file there must
 * be served at "/" plus its relative path, with identical bytes and the content type its extension
 * implies, and the table must hold exactly those files. It also checks that paths not in the table
 * get a plain-text 404, that stored bytes which fail to decompress give a 500, and how
 * content_type_for maps extensions.
 */
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>

#include "lib/asset_server.hpp"
#include "lib/content_type.hpp"
#include "lib/embedded_assets.hpp"

namespace harvio::app {
namespace {

namespace fs = std::filesystem;

std::string read_file(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// This mapping is kept separate from the code under test, and the served type is compared against
// it; an extension that is not listed, or no extension, expects application/octet-stream. The
// lookup is case-sensitive on the name found on disk.
std::string expected_type(const fs::path& file) {
  static const std::map<std::string, std::string> types{
      {".html", "text/html"},   {".js", "text/javascript"}, {".css", "text/css"},
      {".png", "image/png"},    {".svg", "image/svg+xml"},  {".json", "application/json"},
      {".ico", "image/x-icon"}, {".woff2", "font/woff2"},
  };
  const auto found = types.find(file.extension().string());
  return found == types.end() ? "application/octet-stream" : found->second;
}

TEST(AssetTable, ServesEveryFileOfThePageFolderWithItsBytesAndType) {
  const AssetTable table(embedded_assets());
  const fs::path folder = HARVIO_EMBEDDED_DIR;
  std::size_t files = 0;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (!entry.is_regular_file()) {
      continue;
    }
    ++files;
    // Table keys start with a slash and use forward slashes on every platform, so a file
    // assets/app.css under the folder is requested as "/assets/app.css".
    const auto path = fmt::format("/{}", fs::relative(entry.path(), folder).generic_string());
    const auto answer = serve_asset(table, path);
    SCOPED_TRACE(path);
    EXPECT_EQ(answer.status, 200);
    EXPECT_EQ(answer.content_type, expected_type(entry.path()));
    const auto expected = read_file(entry.path());
    // EXPECT_TRUE is used instead of EXPECT_EQ so that a mismatch prints only the two sizes rather
    // than both whole bodies.
    EXPECT_TRUE(answer.bytes == expected)
        << answer.bytes.size() << " bytes served, " << expected.size() << " on disk";
  }
  EXPECT_GT(files, 0u);
  // Every disk file is served and the counts are equal, so the table can hold no entry without a
  // matching file on disk.
  EXPECT_EQ(table.entries().size(), files);
  EXPECT_EQ(serve_asset(table, "/index.html").status, 200);
}

TEST(AssetTable, PathsOutsideTheTableAreNotFound) {
  const AssetTable table(embedded_assets());
  // Lookups are exact. There is no index fallback for "/", no added leading slash, no case
  // folding, no stripping of a trailing slash and no resolving of dot segments.
  for (const std::string_view path :
       {"/missing.js", "/", "", "index.html", "/INDEX.HTML", "/index.html/", "/../index.html"}) {
    SCOPED_TRACE(path);
    const auto answer = serve_asset(table, path);
    EXPECT_EQ(answer.status, 404);
    EXPECT_EQ(answer.content_type, "text/plain");
    EXPECT_EQ(answer.bytes, "Not Found");
  }
}

TEST(AssetTable, StoredBytesThatDoNotDecompressAreAServerError) {
  static constexpr std::uint8_t kGarbage[] = {1, 2, 3, 4, 5};
  // The five bytes cannot be decompressed, and the expected error text names the asset's path.
  const EmbeddedAsset broken{"/broken.js", "text/javascript", kGarbage, 100};
  const AssetTable table(std::span<const EmbeddedAsset>(&broken, 1));
  const auto answer = serve_asset(table, "/broken.js");
  EXPECT_EQ(answer.status, 500);
  EXPECT_EQ(answer.bytes, "embedded asset /broken.js is corrupt");
}

TEST(ContentType, FollowsTheExtension) {
  // Matching ignores letter case ("INDEX.JS"), uses only the last extension ("archive.tar.gz"),
  // and looks only at the final path segment ("/dir.html/file").
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-B9NrmCSP.js", "text/javascript"},
      {"/assets/INDEX.JS", "text/javascript"},
      {"/assets/index.css", "text/css"},
      {"/logo.png", "image/png"},
      {"/vite.svg", "image/svg+xml"},
      {"/manifest.json", "application/json"},
      {"/favicon.ico", "image/x-icon"},
      {"/fonts/a.woff2", "font/woff2"},
      {"/fonts/a.woff", "application/octet-stream"},
      {"/archive.tar.gz", "application/octet-stream"},
      {"/LICENSE", "application/octet-stream"},
      {"/dir.html/file", "application/octet-stream"},
  };
  for (const auto& [path, type] : cases) {
    EXPECT_EQ(content_type_for(path), type) << path;
  }
}

}  // namespace
}  // namespace harvio::app
