#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <functional>
#include <future>
#include <memory>
#include <string>

#include "support/result.hpp"

namespace harvio::tasks {

// The application's asynchronous runtime: a pool of worker threads that grows
// when every worker is busy and shrinks when workers stay idle. Any thread may
// hand it work (the main thread, the scheduler thread, its own workers). Tasks
// may block; a blocking task is simply a task that does.
//
// Every task gets a number, counted from 1 in the order tasks are started.
// Nothing thrown escapes a task: for an awaited task it becomes the failure
// text "task N panicked with message \"...\"" (or "task N panicked" when the
// exception carries no text); for a detached task it is swallowed.
//
// A task that finds no worker and cannot get one (no thread can be created
// and none is alive) is refused at once, on the caller's thread, with the
// text "failed to spawn thread: {the system's text}"; while a worker is
// alive it waits in the queue instead.
class TaskRuntime {
 public:
  // Starts a detached thread running `body`; throws std::system_error when
  // no thread can be created. Tests replace it.
  using ThreadStarter = std::function<void(std::function<void()> body)>;
  // What a refused task is told: the runtime's text.
  using Refusal = std::function<void(const std::string& text)>;

  // The one runtime of the process, made on first use and never destroyed
  // (quitting ends the process without joining its workers).
  static TaskRuntime& global();

  // A worker that has had nothing to do for `idle_timeout` ends.
  explicit TaskRuntime(std::chrono::milliseconds idle_timeout = std::chrono::seconds(10),
                       ThreadStarter start_thread = {});
  // Lets the queued and running tasks finish, then returns once every worker
  // has ended. Never called for the global runtime.
  ~TaskRuntime();
  TaskRuntime(const TaskRuntime&) = delete;
  TaskRuntime& operator=(const TaskRuntime&) = delete;

  // Starts `body` and forgets it. Returns the task's number. When the task is
  // refused, `refused` runs with the runtime's text before this returns.
  std::uint64_t spawn_detached(std::function<void()> body, const Refusal& refused = {});

  // Starts `body`; the future carries its answer, or the panic text when it threw.
  template <class T>
  std::future<Result<T>> spawn_awaited(std::function<Result<T>()> body);

  // Starts `body` and hands its answer (or the panic text) to `done`, which
  // runs on the same worker right after it. For callers that must not block
  // waiting for a future, such as the main thread.
  template <class T>
  std::uint64_t spawn_then(std::function<Result<T>()> body, std::function<void(Result<T>)> done);

  // A task that blocks (a listener, a long wait): the same as spawn_awaited,
  // named for what the caller means.
  template <class T>
  std::future<Result<T>> spawn_blocking(std::function<Result<T>()> body) {
    return spawn_awaited<T>(std::move(body));
  }

  // Number of worker threads alive now (for tests and benchmarks).
  std::size_t worker_count() const;

 private:
  struct State;
  std::uint64_t submit(std::function<void(std::uint64_t task_number)> job, const Refusal& refused);
  std::shared_ptr<State> state_;
};

// The runtime's description of a task that threw.
std::string panic_text(std::uint64_t task_number, const std::exception_ptr& error);

// The number of the task running on this thread; 0 outside any task.
std::uint64_t current_task_number();

template <class T>
std::future<Result<T>> TaskRuntime::spawn_awaited(std::function<Result<T>()> body) {
  auto promise = std::make_shared<std::promise<Result<T>>>();
  auto future = promise->get_future();
  submit(
      [promise, body = std::move(body)](std::uint64_t number) {
        try {
          promise->set_value(body());
        } catch (...) {
          promise->set_value(fail(panic_text(number, std::current_exception())));
        }
      },
      [promise](const std::string& text) { promise->set_value(fail(text)); });
  return future;
}

template <class T>
std::uint64_t TaskRuntime::spawn_then(std::function<Result<T>()> body,
                                      std::function<void(Result<T>)> done) {
  auto shared_done = std::make_shared<std::function<void(Result<T>)>>(std::move(done));
  return submit(
      [body = std::move(body), shared_done](std::uint64_t number) {
        auto answer = [&]() -> Result<T> {
          try {
            return body();
          } catch (...) {
            return fail(panic_text(number, std::current_exception()));
          }
        }();
        (*shared_done)(std::move(answer));
      },
      [shared_done](const std::string& text) { (*shared_done)(fail(text)); });
}

}  // namespace harvio::tasks
