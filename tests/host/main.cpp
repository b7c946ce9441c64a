// harvio-test-host [--zoom-oauth-base URL] [--zoom-api-base URL] [--oauth-port N]
//                  [--pick-folder PATH]
// Runs the back end as the program's setup step does and speaks JSON lines:
// {"id":N,"cmd":NAME,"args":{...}} in; answers, events and {"open":...} out.
// The end of standard input ends the process at once with 0; a failed setup
// ends it with 101.

#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <iostream>
#include <string>
#include <string_view>

#include "commands/backend.hpp"
#include "commands/dispatcher.hpp"
#include "line_host.hpp"

namespace {

using namespace harvio;

struct Options {
  commands::BackendConfig backend;
  std::optional<std::string> pick_folder;
};

// _exit skips destructors and atexit handlers, so both streams are flushed by hand first.
[[noreturn]] void quit(int code) {
  std::fflush(stdout);
  std::fflush(stderr);
  _exit(code);
}

[[noreturn]] void usage(std::string_view problem) {
  std::fprintf(stderr, "harvio-test-host: %.*s\n", static_cast<int>(problem.size()),
               problem.data());
  quit(2);
}

Options read_options(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view flag = argv[i];
    // Every flag takes a value, so a flag in last place is a usage error and exits with 2.
    if (i + 1 >= argc)
      usage(std::string(flag) + " needs a value");
    const std::string value = argv[++i];
    if (flag == "--zoom-oauth-base") {
      options.backend.endpoints.oauth_base = value;
    } else if (flag == "--zoom-api-base") {
      options.backend.endpoints.api_base = value;
    } else if (flag == "--pick-folder") {
      options.pick_folder = value;
    } else if (flag == "--oauth-port") {
      std::uint16_t port = 0;
      // from_chars into uint16_t refuses anything out of range, such as 70000, and a sign. The end
      // check refuses trailing text such as "80x".
      auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), port);
      if (ec != std::errc() || end != value.data() + value.size())
        usage("--oauth-port needs a port number");
      options.backend.oauth_port = port;
    } else {
      usage("unknown flag " + std::string(flag));
    }
  }
  return options;
}

// One line of input: a request object with "id", "cmd" and "args".
void dispatch_line(commands::Backend& backend, testhost::LineWriter& out, const std::string& line) {
  auto parsed = json::parse(line);
  json::Value id = nullptr;
  // The id is echoed when present. Otherwise the answer carries a null id, so even an unreadable
  // line gets a reply.
  if (parsed && parsed->is_object() && parsed->contains("id"))
    id = (*parsed)["id"];
  auto reply = std::make_shared<testhost::LineReply>(out, id);
  if (!parsed || !parsed->is_object() || !parsed->contains("cmd") ||
      !(*parsed)["cmd"].is_string()) {
    // A line that does not parse gets the parser's fault. A parsed line without a text "cmd" gets
    // the fixed message.
    reply->reject("invalid request line: " +
                  (parsed ? std::string("no \"cmd\" text") : parsed.error()));
    return;
  }
  commands::Call call;
  call.command = (*parsed)["cmd"].get<std::string>();
  if (parsed->contains("args"))
    call.args = (*parsed)["args"];
  // The name is copied before call is moved into handle_invoke.
  const std::string name = call.command;
  // A false return means no command has that name. The reply is a shared_ptr, so it outlives this
  // function if the handler keeps a copy.
  if (!commands::handle_invoke(backend, std::move(call), reply))
    reply->reject(commands::command_not_found(name));
}

}  // namespace

int main(int argc, char** argv) {
  Options options = read_options(argc, argv);
  testhost::LineWriter out;
  auto posted = std::make_shared<testhost::PostedWork>();
  options.backend.app = std::make_shared<testhost::LineEvents>(out);
  options.backend.desktop = std::make_shared<testhost::LineDesktop>(out, options.pick_folder);
  options.backend.main = posted;

  // All three adapters must be in the config before start_backend reads it.
  auto backend = commands::start_backend(options.backend);
  if (!backend) {
    std::fprintf(stderr, "%s\n", backend.error().c_str());
    quit(101);
  }
  // This is written only after setup succeeded, and before any request is read.
  out.write("{\"ready\":true}");

  std::string line;
  while (std::getline(std::cin, line)) {
    // Blank lines, including a lone carriage return, get no answer.
    if (line.find_first_not_of(" \t\r") == std::string::npos)
      continue;
    dispatch_line(**backend, out, line);
    // Posted work runs only here, on this thread, after each dispatched line. Work posted while
    // getline waits for input runs only after the next non-blank line.
    posted->run_all();
  }
  // The program ends with quit rather than a return from main, so exit happens without running
  // destructors, even while back-end work may still be going on.
  quit(0);
}
