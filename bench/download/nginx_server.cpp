/*
 * Starts nginx as a child process that serves one folder on a loopback port, for use as a
 * benchmark download source. The constructor first picks a free port, then writes a configuration
 * under `work` that points the pid file, logs and temp paths into `work` as well. It then starts
 * nginx in the foreground and polls the port until a connection succeeds or the polling runs out.
 * The destructor signals that same child and reaps it.
 */
#include "nginx_server.hpp"

#include <fmt/format.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <fstream>
#include <string>
#include <thread>

#include "child_process.hpp"

namespace harvio::bench {

namespace {

namespace fs = std::filesystem;

sockaddr_in loopback(int port) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  return address;
}

// Binds to port 0 and reads the kernel's choice back with getsockname, then closes the socket so
// that nginx can bind the port.
int free_port() {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  auto address = loopback(0);
  socklen_t length = sizeof address;
  ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address);
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
  ::close(fd);
  return ntohs(address.sin_port);
}

// A successful connect means something is listening on the port. The constructor uses this as its
// readiness test.
bool accepts(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  auto address = loopback(port);
  bool ok = ::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
  ::close(fd);
  return ok;
}

fs::path write_conf(const fs::path& work, const fs::path& root, int port) {
  fs::create_directories(work / "temp");
  const auto conf = work / "nginx.conf";
  std::ofstream out(conf);
  // {0} adds "user root;" only when running as root, {1} is the work folder, {2} is the port and
  // {3} is the served folder. Doubled braces are literal braces in fmt. The temp paths point under
  // work/temp, which is created above.
  out << fmt::format(
      "{0}worker_processes 2;\n"
      "pid {1}/nginx.pid;\n"
      "error_log {1}/error.log;\n"
      "events {{ worker_connections 512; }}\n"
      "http {{\n"
      "  access_log off;\n"
      "  sendfile on;\n"
      "  tcp_nopush on;\n"
      "  keepalive_requests 10000;\n"
      "  default_type application/octet-stream;\n"
      "  client_body_temp_path {1}/temp/body;\n"
      "  proxy_temp_path {1}/temp/proxy;\n"
      "  fastcgi_temp_path {1}/temp/fastcgi;\n"
      "  uwsgi_temp_path {1}/temp/uwsgi;\n"
      "  scgi_temp_path {1}/temp/scgi;\n"
      "  server {{ listen 127.0.0.1:{2}; root {3}; }}\n"
      "}}\n",
      ::geteuid() == 0 ? "user root;\n" : "", work.string(), port, root.string());
  return conf;
}

}  // namespace

// port_ is set in the initialiser list, so it is ready for write_conf in the body.
NginxServer::NginxServer(const fs::path& work, const fs::path& root) : port_(free_port()) {
  const auto conf = write_conf(work, root, port_);
  // "daemon off;" keeps nginx in the foreground, so pid_ is the process that the destructor
  // signals. -p and -e keep the prefix and the early error log inside `work`.
  pid_ = start_child({"nginx", "-p", work.string(), "-e", (work / "error.log").string(), "-c",
                      conf.string(), "-g", "daemon off;"});
  // Polls at most 100 times, 50 ms apart (about 5 s), and stops at the first accepted connection.
  // running_ stays false if no connection succeeds.
  for (int i = 0; i < 100 && !running_; ++i) {
    running_ = accepts(port_);
    if (!running_)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

NginxServer::~NginxServer() {
  // Only a positive pid is signalled. waitpid blocks until that child exits and reaps it.
  if (pid_ > 0) {
    ::kill(pid_, SIGTERM);
    ::waitpid(pid_, nullptr, 0);
  }
}

}  // namespace harvio::bench
