#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace harvio::platform {

// Bytes the calling user may still write on the volume that holds `path`
// (statvfs of the nearest ancestor that exists: f_bavail * f_frsize). None
// when the volume cannot be asked.
std::optional<std::uint64_t> get_free_space(const std::filesystem::path& path);

}  // namespace harvio::platform
