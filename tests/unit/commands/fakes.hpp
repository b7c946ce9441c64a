#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "commands/host.hpp"
#include "platform/desktop.hpp"
#include "support/app_handle.hpp"

namespace harvio::testing {

// One call's answer: "ok" or "err" with its value, and where it was sent
// from: the runtime's task number (0 outside a task) and the thread.
struct Answer {
  std::string kind;
  json::Value value;
  std::uint64_t task = 0;
  std::thread::id thread;
};

// Collects answers from any thread in arrival order, tagged by the caller.
class Answers {
 public:
  std::shared_ptr<commands::Responder> reply_for(std::string tag);
  std::optional<Answer> wait(const std::string& tag,
                             std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<std::string> order() const;

 private:
  class Reply;
  mutable std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::pair<std::string, Answer>> answers_;
};

class RecordingEvents final : public AppHandle {
 public:
  void emit(std::string_view event, std::string payload_json) override;
  std::vector<std::pair<std::string, std::string>> events() const;
  std::vector<std::string> payloads_of(std::string_view event) const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::string>> events_;
};

// Records what it opens; the picker answers only when the test says so.
class FakeDesktop final : public platform::Desktop {
 public:
  Status open(std::string_view target, platform::OpenKind kind) override;
  void pick_folder(platform::FolderPicked done) override;

  std::vector<std::pair<std::string, platform::OpenKind>> opened() const;
  bool picker_waiting() const;
  void answer_picker(std::optional<std::string> folder);
  std::optional<std::string> open_failure;
  // Runs inside open(), before it answers; set before the call that opens.
  std::function<void(std::string_view target)> on_open;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, platform::OpenKind>> opened_;
  platform::FolderPicked picker_;
};

// Work posted for the main thread, run when the test says so.
class ManualMainThread final : public commands::MainThread {
 public:
  void post(std::function<void()> work) override;
  void run_posted();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

}  // namespace harvio::testing
