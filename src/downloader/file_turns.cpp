/*
 * Queues the tasks of each id in one shared line. Numbers rise across all ids, and each id keeps
 * its turns in an ordered set, so the smallest number is the oldest turn still open.
 */
#include "downloader/file_turns.hpp"

namespace harvio::downloader {

struct FileTurns::Turn::Line {
  std::mutex mutex;
  std::condition_variable left;
  std::uint64_t last_number = 0;
  // The turns not yet left, per id, in the order they were taken.
  std::unordered_map<std::string, std::set<std::uint64_t>> waiting;
};

FileTurns::FileTurns() : line_(std::make_shared<Turn::Line>()) {}

FileTurns::Turn FileTurns::take(const std::string& id) {
  std::lock_guard lock(line_->mutex);
  const std::uint64_t number = ++line_->last_number;
  line_->waiting[id].insert(number);
  return Turn(line_, id, number);
}

void FileTurns::Turn::wait() const {
  std::unique_lock lock(line_->mutex);
  // A turn may go on only when its number is the smallest one left for its id.
  line_->left.wait(lock, [&] { return *line_->waiting.at(id_).begin() == number_; });
}

FileTurns::Turn::~Turn() {
  // A moved-from Turn has no line, so it leaves nothing.
  if (!line_)
    return;
  {
    std::lock_guard lock(line_->mutex);
    auto entry = line_->waiting.find(id_);
    entry->second.erase(number_);
    if (entry->second.empty())
      line_->waiting.erase(entry);
  }
  // Wakes every waiter, since any id's front may have changed.
  line_->left.notify_all();
}

}  // namespace harvio::downloader
