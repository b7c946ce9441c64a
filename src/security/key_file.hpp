#pragma once

#include <filesystem>
#include <functional>

#include "security/crypto.hpp"

namespace harvio::security {

// Makes a rename in `folder` durable across a power cut.
using FolderSync = std::function<Status(const std::filesystem::path& folder)>;

// fsync of the folder itself; fails with the operating system's text.
Status fsync_folder(const std::filesystem::path& folder);

// get_or_create_key with the sync that follows the rename of a new key into
// place. Once the rename has succeeded the new key is the one in use, so a
// failing sync (some network and FUSE mounts refuse fsync on a folder) does
// not fail the call.
Result<Key> get_or_create_key(const FolderSync& sync_folder);

}  // namespace harvio::security
