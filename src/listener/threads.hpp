#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

namespace harvio::listener {

// Starts a thread that runs `body`; throws std::system_error when the system
// can make no thread. The listener makes every thread of its own through
// one, so that tests can refuse threads.
using ThreadMaker = std::function<std::thread(std::function<void()> body)>;

std::thread make_system_thread(std::function<void()> body);

// "Resource temporarily unavailable (os error 11)": the system's words for a
// thread that could not be made.
std::string thread_failure_text(const std::system_error& error);

// The listener's own task queue: a fixed set of threads made up front, which
// run the queued jobs in order. Nothing a job throws leaves its thread.
class ServingQueue {
 public:
  using Job = std::function<void()>;

  ServingQueue() = default;
  ~ServingQueue();  // stop()
  ServingQueue(const ServingQueue&) = delete;
  ServingQueue& operator=(const ServingQueue&) = delete;

  // Makes up to `count` threads with `make_thread`, stopping at the first
  // that cannot be made. Answers how many there are. Before stop() only.
  std::size_t add_threads(std::size_t count, const ThreadMaker& make_thread);
  // Queues `job` and answers true, or answers false (leaving `job` as it
  // was) when there is no thread to run it. Any thread.
  bool try_queue(Job& job);
  // Lets the jobs being run finish, drops the queued ones and joins every
  // thread. Any number of times, from the thread that made them.
  void stop();

 private:
  void run_jobs();

  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Job> queue_;
  std::size_t running_threads_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};

}  // namespace harvio::listener
