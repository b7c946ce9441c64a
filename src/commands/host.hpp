#pragma once

#include <functional>
#include <memory>
#include <string>

#include "support/json.hpp"

namespace harvio::commands {

// One call from the page: the command name and its arguments. The page's
// bridge always sends an object (an empty one for a command without
// arguments). `bytes_payload` marks a call whose payload was raw bytes
// instead of JSON; no command accepts that.
struct Call {
  std::string command;
  json::Value args = json::Value::object();
  bool bytes_payload = false;
};

// The answer to one call. The dispatcher calls exactly one of resolve or
// reject, exactly once, from any thread: "main" commands answer on the main
// thread before or after handle_invoke returns (select_directory answers when
// the picker closes), task commands answer from a worker of the runtime. An
// implementation hands the answer to whatever thread delivers it (the window
// host with g_main_context_invoke; the test host writes one locked line).
class Responder {
 public:
  virtual ~Responder() = default;
  // The answer's value as compact JSON text, which the host passes on as it is.
  virtual void resolve(std::string value_json) = 0;
  // The rejection value is always a JSON string: the failure text.
  virtual void reject(const json::Value& value) = 0;
};

// The thread that runs "main" commands: the GTK main loop in the program,
// the thread that reads standard input in the test host.
class MainThread {
 public:
  virtual ~MainThread() = default;
  // Runs `work` later on the main thread, after the current main-thread work
  // returns, in the order posted. Any thread. The window host posts with
  // g_main_context_invoke; the test host runs posted work on its reading
  // thread before it reads the next line.
  virtual void post(std::function<void()> work) = 0;
};

}  // namespace harvio::commands
