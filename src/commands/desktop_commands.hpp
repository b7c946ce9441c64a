#pragma once

#include <string>

#include "platform/desktop.hpp"
#include "support/result.hpp"

namespace harvio::commands {

using platform::kNotOnDisk;

// Shows the folder of `path` with the default handler: a file's parent, a
// folder itself. A path holding a NUL answers kNotOnDisk and opens nothing:
// the system would read only the part before it. Main thread.
Status open_file_path(const std::string& path, platform::Desktop& desktop);

}  // namespace harvio::commands
