#include "platform/os_error.hpp"

#include <fmt/format.h>

#include <cerrno>
#include <cstring>

namespace harvio::platform {

std::string os_error_text(int error_number) {
  char buffer[256];
  // The GNU strerror_r answers a pointer that may or may not be the buffer.
  const char* message = strerror_r(error_number, buffer, sizeof buffer);
  return fmt::format("{} (os error {})", message, error_number);
}

std::string last_os_error_text() {
  return os_error_text(errno);
}

}  // namespace harvio::platform
