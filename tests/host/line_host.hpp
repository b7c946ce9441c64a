#pragma once

#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "commands/host.hpp"
#include "platform/desktop.hpp"
#include "support/app_handle.hpp"

namespace harvio::testhost {

// Standard output, one whole line at a time from any thread.
class LineWriter {
 public:
  void write(const std::string& line);

 private:
  std::mutex mutex_;
};

// Events as {"event":NAME,"payload":VALUE} lines.
class LineEvents final : public AppHandle {
 public:
  explicit LineEvents(LineWriter& out) : out_(out) {}
  void emit(std::string_view event, std::string payload_json) override;

 private:
  LineWriter& out_;
};

// Opening as {"open":TARGET} lines; the picker answers the --pick-folder path.
class LineDesktop final : public platform::Desktop {
 public:
  LineDesktop(LineWriter& out, std::optional<std::string> pick_folder)
      : out_(out), pick_folder_(std::move(pick_folder)) {}
  Status open(std::string_view target, platform::OpenKind kind) override;
  void pick_folder(platform::FolderPicked done) override;

 private:
  LineWriter& out_;
  std::optional<std::string> pick_folder_;
};

// The answer of call ID as {"id":ID,"ok":VALUE} or {"id":ID,"err":VALUE}.
class LineReply final : public commands::Responder {
 public:
  LineReply(LineWriter& out, json::Value id) : out_(out), id_(std::move(id)) {}
  void resolve(std::string value_json) override;
  void reject(const json::Value& value) override;

 private:
  void send(const char* key, std::string_view value_json);
  LineWriter& out_;
  json::Value id_;
};

// Work posted for the reading thread, run between two lines of input.
class PostedWork final : public commands::MainThread {
 public:
  void post(std::function<void()> work) override;
  void run_all();

 private:
  std::mutex mutex_;
  std::deque<std::function<void()>> work_;
};

}  // namespace harvio::testhost
