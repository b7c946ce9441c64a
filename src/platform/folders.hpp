#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace harvio::platform {

// The XDG data home: $XDG_DATA_HOME when it is an absolute path, else
// $HOME/.local/share when $HOME is an absolute path; none otherwise.
// Read from the environment on every call.
std::optional<std::filesystem::path> data_home();

// Creates `folder` and its missing parents with mode 0700; folders that exist
// keep their modes. Fails with the operating system's text, e.g.
// "File exists (os error 17)" when a file stands in the way. A folder that
// exists costs one stat; only the missing ones are made, in one walk.
Status create_private_folders(const std::filesystem::path& folder);

// The same with the usual mode (0777 less the umask).
Status create_folders(const std::filesystem::path& folder);

// The program's folder "harvio_data" in the data home, created when missing.
// Fails with `no_data_home_text` when there is no data home, or with the
// operating system's text when the folder cannot be created.
Result<std::filesystem::path> data_folder(std::string_view no_data_home_text);

// The user's Downloads folder as the XDG user-dirs configuration names it,
// else the home folder, else ".". Invalid UTF-8 in the path becomes U+FFFD.
// Reads the configuration anew on every call; safe from any thread.
std::string default_download_folder();

}  // namespace harvio::platform
