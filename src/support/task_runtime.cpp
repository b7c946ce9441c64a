/*
 * Runs submitted jobs on detached worker threads that share one RuntimeState through shared
 * pointers. submit numbers each job, queues it, and either wakes an idle worker or starts a new
 * thread. Each worker takes jobs from the queue until it has waited idle_timeout with nothing to
 * do, or until the runtime is stopping and the queue is empty. The destructor sets stopping and
 * waits for the worker count to reach zero. The queue and every counter are guarded by the one
 * mutex.
 */
#include "support/task_runtime.hpp"

#include <fmt/format.h>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

namespace harvio::tasks {

namespace {

// Set by run_job only while a job runs, so current_task_number answers 0 on any thread between or
// outside jobs.
thread_local std::uint64_t running_task_number = 0;

struct Job {
  std::uint64_t number;
  std::function<void(std::uint64_t)> body;
};

// The text of a message as a quoted literal: quotes, backslashes and control
// characters escaped, everything else as it stands.
std::string quoted(std::string_view text) {
  std::string out = "\"";
  for (unsigned char c : text) {
    switch (c) {
      case '"':
        out += "\\\"";
        break;
      case '\\':
        out += "\\\\";
        break;
      case '\n':
        out += "\\n";
        break;
      case '\r':
        out += "\\r";
        break;
      case '\t':
        out += "\\t";
        break;
      case '\0':
        out += "\\0";
        break;
      default:
        if (c < 0x20 || c == 0x7f)
          out += fmt::format("\\u{{{:x}}}", c);
        else
          out += static_cast<char>(c);
    }
  }
  out += '"';
  return out;
}

void start_detached_thread(std::function<void()> body) {
  std::thread(std::move(body)).detach();
}

std::string spawn_failure_text(const std::system_error& error) {
  return fmt::format("failed to spawn thread: {} (os error {})", error.code().message(),
                     error.code().value());
}

struct RuntimeState {
  RuntimeState(std::chrono::milliseconds timeout, TaskRuntime::ThreadStarter starter)
      : idle_timeout(timeout), start_thread(std::move(starter)) {}

  const std::chrono::milliseconds idle_timeout;
  const TaskRuntime::ThreadStarter start_thread;
  std::mutex mutex;
  std::condition_variable work_ready;
  std::condition_variable all_ended;
  std::deque<Job> queue;
  std::uint64_t last_number = 0;
  std::size_t workers = 0;
  std::size_t idle = 0;
  bool stopping = false;
};

void run_job(Job& job) {
  running_task_number = job.number;
  try {
    job.body(job.number);
  } catch (...) {
    // A detached task's failure has nobody to go to.
  }
  running_task_number = 0;
}

void worker_loop(const std::shared_ptr<RuntimeState>& state) {
  std::unique_lock lock(state->mutex);
  for (;;) {
    if (state->queue.empty()) {
      if (state->stopping)
        break;
      ++state->idle;
      // With a predicate, wait_for answers false only when the timeout passed while the queue
      // stayed empty and no stop came, and that ends this worker.
      bool woken = state->work_ready.wait_for(
          lock, state->idle_timeout, [&] { return !state->queue.empty() || state->stopping; });
      --state->idle;
      if (!woken)
        break;
      continue;
    }
    Job job = std::move(state->queue.front());
    state->queue.pop_front();
    lock.unlock();
    run_job(job);
    job.body = nullptr;  // the task's captures end before the worker waits again
    lock.lock();
  }
  // The last worker to end wakes the destructor, which waits on all_ended.
  if (--state->workers == 0)
    state->all_ended.notify_all();
}

}  // namespace

struct TaskRuntime::State : RuntimeState {
  using RuntimeState::RuntimeState;
};

TaskRuntime& TaskRuntime::global() {
  static auto* runtime = new TaskRuntime();
  return *runtime;
}

TaskRuntime::TaskRuntime(std::chrono::milliseconds idle_timeout, ThreadStarter start_thread)
    : state_(std::make_shared<State>(
          idle_timeout, start_thread ? std::move(start_thread) : start_detached_thread)) {}

TaskRuntime::~TaskRuntime() {
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  state_->work_ready.notify_all();
  state_->all_ended.wait(lock, [&] { return state_->workers == 0; });
}

std::uint64_t TaskRuntime::submit(std::function<void(std::uint64_t)> job, const Refusal& refused) {
  std::unique_lock lock(state_->mutex);
  std::uint64_t number = ++state_->last_number;
  state_->queue.push_back(Job{number, std::move(job)});
  // Wakes a worker only when there are enough idle workers for every queued job. With 1 idle and a
  // queue of 1, one worker is woken; with 1 idle and a queue of 2, a new thread is started
  // instead.
  if (state_->idle >= state_->queue.size()) {
    state_->work_ready.notify_one();
    return number;
  }
  try {
    // The worker keeps its own shared pointer to the state, so the state lives until the last
    // worker has returned.
    state_->start_thread([state = std::shared_ptr<RuntimeState>(state_)] { worker_loop(state); });
    // Counted only once the starter has returned without throwing. The new thread needs the mutex
    // held here before it can take a job, so its closing decrement can never come before this
    // increment.
    ++state_->workers;
    return number;
  } catch (const std::system_error& error) {
    if (state_->workers > 0) {
      // A worker that comes free takes the job from the queue.
      state_->work_ready.notify_one();
      return number;
    }
    // Nobody would ever run it.
    Job refused_job = std::move(state_->queue.back());
    state_->queue.pop_back();
    lock.unlock();
    refused_job.body = nullptr;  // its captures end before the refusal is told
    if (refused)
      refused(spawn_failure_text(error));
  }
  return number;
}

std::uint64_t TaskRuntime::spawn_detached(std::function<void()> body, const Refusal& refused) {
  return submit([body = std::move(body)](std::uint64_t) { body(); }, refused);
}

std::size_t TaskRuntime::worker_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->workers;
}

// Rethrows the stored exception to read its text from a std::exception, a thrown std::string or a
// C string. Any other type, or a null pointer, gives the text without a message.
std::string panic_text(std::uint64_t task_number, const std::exception_ptr& error) {
  try {
    if (error)
      std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return fmt::format("task {} panicked with message {}", task_number, quoted(e.what()));
  } catch (const std::string& text) {
    return fmt::format("task {} panicked with message {}", task_number, quoted(text));
  } catch (const char* text) {
    return fmt::format("task {} panicked with message {}", task_number, quoted(text));
  } catch (...) {
  }
  return fmt::format("task {} panicked", task_number);
}

std::uint64_t current_task_number() {
  return running_task_number;
}

}  // namespace harvio::tasks
