/*
 * These test-host adapters turn the back end's outputs into lines on standard output, all through
 * one LineWriter, and queue work posted for the reading thread. Events, desktop opens and call
 * answers each become one JSON object a line. Posted work waits in a queue until run_all drains
 * it.
 */
#include "line_host.hpp"

#include <cstdio>

namespace harvio::testhost {

void LineWriter::write(const std::string& line) {
  // The lock keeps a line and its line feed together when several threads write.
  std::lock_guard lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), stdout);
  std::fputc('\n', stdout);
  // Each line is flushed at once, so a process reading the pipe sees it without waiting for a
  // buffer to fill.
  std::fflush(stdout);
}

void LineEvents::emit(std::string_view event, std::string payload_json) {
  json::Value name = std::string(event);
  // The name goes through json::write to be quoted and escaped. The payload is already JSON text
  // and is pasted in unchanged.
  out_.write("{\"event\":" + json::write(name) + ",\"payload\":" + payload_json + "}");
}

Status LineDesktop::open(std::string_view target, platform::OpenKind /*kind*/) {
  json::Value line = json::Value::object();
  line["open"] = std::string(target);
  out_.write(json::write(line));
  // Opening always reports success.
  return {};
}

void LineDesktop::pick_folder(platform::FolderPicked done) {
  done(pick_folder_);
}

void LineReply::resolve(std::string value_json) {
  send("ok", value_json);
}

void LineReply::reject(const json::Value& value) {
  send("err", json::write(value));
}

// Written around the answer's own text: a large answer is not copied into a
// line object first.
void LineReply::send(const char* key, std::string_view value_json) {
  std::string line = "{\"id\":" + json::write(id_) + ",\"" + key + "\":";
  line.append(value_json).append("}");
  out_.write(line);
}

void PostedWork::post(std::function<void()> work) {
  std::lock_guard lock(mutex_);
  work_.push_back(std::move(work));
}

void PostedWork::run_all() {
  for (;;) {
    std::function<void()> next;
    {
      std::lock_guard lock(mutex_);
      if (work_.empty())
        return;
      next = std::move(work_.front());
      work_.pop_front();
    }
    // Work runs outside the lock, so it may post more work, which this loop runs before returning.
    next();
  }
}

}  // namespace harvio::testhost
