/*
 * Finds a free loopback port by letting the system choose one for a socket bound to port 0, then
 * closing that socket.
 */
#include "support/free_port.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace harvio::testing {

std::uint16_t free_loopback_port() {
  int sock = ::socket(AF_INET, SOCK_STREAM, 0);
  if (sock < 0)
    return 0;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof(address);
  std::uint16_t port = 0;
  // The zeroed sin_port asks the system to choose a port, and getsockname reads that choice back;
  // any failure leaves 0.
  if (::bind(sock, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0 &&
      ::getsockname(sock, reinterpret_cast<sockaddr*>(&address), &length) == 0)
    port = ntohs(address.sin_port);
  ::close(sock);
  return port;
}

}  // namespace harvio::testing
