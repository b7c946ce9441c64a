#pragma once

#include <string>

#include "platform/desktop.hpp"
#include "support/result.hpp"

namespace harvio::commands {

inline constexpr std::string_view kNotOnDisk = "Directory or file does not exist on disk";

// Shows the folder of `path` with the default handler: a file's parent, a
// folder itself. Main thread.
Status open_file_path(const std::string& path, platform::Desktop& desktop);

}  // namespace harvio::commands
