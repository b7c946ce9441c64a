/*
 * Runs queued jobs on a fixed pool of worker threads that share one mutex, one condition variable
 * and one deque. add_threads starts each worker in run_jobs and counts it. try_queue appends a job
 * and wakes one worker. stop sets the stopping flag, drops what is still queued, wakes every
 * worker and joins them, so it waits for the jobs already running.
 */
#include "listener/threads.hpp"

#include <fmt/format.h>

#include <utility>

namespace harvio::listener {

std::thread make_system_thread(std::function<void()> body) {
  return std::thread(std::move(body));
}

std::string thread_failure_text(const std::system_error& error) {
  return fmt::format("{} (os error {})", error.code().message(), error.code().value());
}

ServingQueue::~ServingQueue() {
  stop();
}

std::size_t ServingQueue::add_threads(std::size_t count, const ThreadMaker& make_thread) {
  threads_.reserve(threads_.size() + count);  // a made thread always finds its place
  for (std::size_t i = 0; i < count; ++i) {
    try {
      threads_.push_back(make_thread([this] { run_jobs(); }));
    } catch (...) {
      // A thread that cannot be made ends the loop; the threads made so far stay and keep serving.
      break;
    }
    std::lock_guard lock(mutex_);
    ++running_threads_;
  }
  return threads_.size();
}

bool ServingQueue::try_queue(Job& job) {
  {
    std::lock_guard lock(mutex_);
    // With no worker, or once stop has begun, the job is left untouched with the caller.
    if (running_threads_ == 0 || stopping_)
      return false;
    queue_.push_back(std::move(job));
  }
  changed_.notify_one();
  return true;
}

void ServingQueue::stop() {
  std::deque<Job> dropped;
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
    dropped.swap(queue_);
  }
  changed_.notify_all();
  dropped.clear();  // outside the lock: a job's captures may close connections
  for (auto& thread : threads_)
    thread.join();
  threads_.clear();
  std::lock_guard lock(mutex_);
  running_threads_ = 0;
}

void ServingQueue::run_jobs() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
    // A worker woken by stop returns even if jobs remain, but stop has already swapped the queue
    // empty.
    if (stopping_)
      return;
    Job job = std::move(queue_.front());
    queue_.pop_front();
    lock.unlock();
    try {
      job();
    } catch (...) {
      // The connection of a job that failed is closed with it; the
      // listener goes on.
    }
    // The job's captures are destroyed before the lock is taken again, so nothing they close runs
    // under it.
    job = nullptr;
    lock.lock();
  }
}

}  // namespace harvio::listener
