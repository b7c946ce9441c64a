#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <unordered_map>

namespace harvio::downloader {

// The tasks of one recording id take the target file in the order they were
// started. A paused task may still be writing when a new start of its id
// begins; the new task waits until every earlier task for the id has made its
// last write and event and closed the file, so the file is measured only once
// nobody else can change it.
class FileTurns {
 public:
  // One task's place in its id's line. Leaving it (the destructor) lets the
  // next task of the id go on.
  class Turn {
   public:
    // Blocks until every earlier turn of the id has been left.
    void wait() const;

    Turn(Turn&& other) noexcept = default;
    Turn& operator=(Turn&&) = delete;
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;
    ~Turn();

   private:
    friend class FileTurns;
    struct Line;
    Turn(std::shared_ptr<Line> line, std::string id, std::uint64_t number)
        : line_(std::move(line)), id_(std::move(id)), number_(number) {}
    std::shared_ptr<Line> line_;
    std::string id_;
    std::uint64_t number_ = 0;
  };

  FileTurns();

  // A place behind every turn of `id` taken before. Taken in the order the
  // tasks are started (under the active-downloads lock).
  Turn take(const std::string& id);

 private:
  std::shared_ptr<Turn::Line> line_;
};

}  // namespace harvio::downloader
