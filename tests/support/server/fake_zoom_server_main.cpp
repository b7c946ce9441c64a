// fake-zoom-server ACCOUNT.json: serves the described account on 127.0.0.1
// and prints {"port":N} once it listens. It runs until it receives SIGINT or
// SIGTERM, or, when its standard input is a pipe, until that pipe closes (so
// that it ends with the test that started it).

#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "support/fake_zoom_server.hpp"

namespace {

volatile std::sig_atomic_t stop_requested = 0;

void on_signal(int) {
  stop_requested = 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: fake-zoom-server ACCOUNT.json\n";
    return 2;
  }
  std::ifstream file(argv[1]);
  if (!file) {
    std::cerr << "cannot read " << argv[1] << "\n";
    return 2;
  }
  std::stringstream text;
  text << file.rdbuf();
  auto account = harvio::json::parse_strict(text.str());
  if (!account) {
    std::cerr << "bad account file: " << account.error() << "\n";
    return 2;
  }

  harvio::testing::FakeZoomServer server;
  if (!server.listening()) {
    std::cerr << "cannot listen on 127.0.0.1\n";
    return 1;
  }
  if (auto loaded = server.load_account(*account); !loaded) {
    std::cerr << loaded.error() << "\n";
    return 2;
  }
  std::signal(SIGINT, on_signal);
  std::signal(SIGTERM, on_signal);
  std::cout << "{\"port\":" << server.port() << "}" << std::endl;

  // A pipe on standard input is watched on its own thread; the main thread
  // polls the flag so that both ways of ending work.
  struct stat input {};
  if (fstat(STDIN_FILENO, &input) == 0 && S_ISFIFO(input.st_mode)) {
    std::thread([] {
      std::string line;
      while (std::getline(std::cin, line)) {
      }
      stop_requested = 1;
    }).detach();
  }
  while (stop_requested == 0)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  std::fflush(stdout);
  std::_Exit(0);
}
