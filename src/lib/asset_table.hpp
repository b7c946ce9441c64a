#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "lib/embedded_assets.hpp"
#include "support/result.hpp"

namespace harvio::app {

// A page file ready to be served.
struct ServedAsset {
  std::string content_type;
  std::string bytes;
};

// The page files stored inside the program, looked up by exact path. Files
// are decompressed on every lookup, so the program holds only their
// compressed bytes. Any thread.
class AssetTable {
 public:
  explicit AssetTable(std::span<const EmbeddedAsset> assets) : assets_(assets) {}

  // None for a path outside the table; a failure only when the stored bytes
  // do not decompress to their recorded size.
  Result<std::optional<ServedAsset>> find(std::string_view path) const;

  std::span<const EmbeddedAsset> entries() const { return assets_; }

 private:
  std::span<const EmbeddedAsset> assets_;
};

// Decompresses one stored file.
Result<std::string> decompress(const EmbeddedAsset& asset);

}  // namespace harvio::app
