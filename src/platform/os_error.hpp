#pragma once

#include <string>

namespace harvio::platform {

// The operating system's message for an errno value, in the form
// "No such file or directory (os error 2)".
std::string os_error_text(int error_number);

// The same for the current errno; read it before anything else can change it.
std::string last_os_error_text();

}  // namespace harvio::platform
