/*
 * Looks up embedded page files by exact path and Brotli-decompresses the match into a buffer of
 * its recorded size.
 */
#include "lib/asset_table.hpp"

#include <brotli/decode.h>
#include <fmt/format.h>

namespace harvio::app {

Result<std::string> decompress(const EmbeddedAsset& asset) {
  // The output buffer holds exactly the recorded size, so a file that decodes to more bytes fails
  // in the decoder and one that decodes to fewer fails the size check.
  std::string bytes(asset.size, '\0');
  std::size_t decoded = bytes.size();
  const auto status =
      BrotliDecoderDecompress(asset.compressed.size(), asset.compressed.data(), &decoded,
                              reinterpret_cast<std::uint8_t*>(bytes.data()));
  if (status != BROTLI_DECODER_RESULT_SUCCESS || decoded != asset.size) {
    return fail(fmt::format("embedded asset {} is corrupt", asset.path));
  }
  return bytes;
}

Result<std::optional<ServedAsset>> AssetTable::find(std::string_view path) const {
  for (const auto& asset : assets_) {
    // The first entry with an exactly equal path wins; entries are scanned in order.
    if (asset.path != path) {
      continue;
    }
    auto bytes = decompress(asset);
    if (!bytes) {
      return fail(std::move(bytes.error()));
    }
    return ServedAsset{std::string(asset.content_type), std::move(*bytes)};
  }
  return std::optional<ServedAsset>{};
}

}  // namespace harvio::app
