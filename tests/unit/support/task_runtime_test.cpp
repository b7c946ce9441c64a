/*
 * Tests TaskRuntime, which numbers each task and runs it awaited through a future, detached, or
 * with a continuation, turning a thrown exception into a panic message. It grows while every
 * worker is blocked, lets workers end after the idle time given to its constructor, and finishes
 * queued work when destroyed. An injected ThreadStarter makes thread start fail, after which tasks
 * are either refused or left waiting for a live worker.
 */
#include "support/task_runtime.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <cerrno>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <thread>

namespace harvio::tasks {
namespace {

using namespace std::chrono_literals;

TEST(TaskRuntime, NumbersTasksFromOneAndAnswersAwaitedTasks) {
  TaskRuntime runtime;
  // Numbers come from one counter per runtime, so the failing second task still takes number 2 and
  // the detached task gets 3.
  auto first = runtime.spawn_awaited<int>([] { return Result<int>(current_task_number()); });
  auto second = runtime.spawn_awaited<int>([]() -> Result<int> { return fail("no"); });
  EXPECT_EQ(first.get(), 1);
  EXPECT_EQ(second.get(), Result<int>(fail("no")));
  EXPECT_EQ(runtime.spawn_detached([] {}), 3U);
  EXPECT_EQ(current_task_number(), 0U) << "outside any task";
}

TEST(TaskRuntime, AThrowingAwaitedTaskAnswersItsPanicText) {
  struct Case {
    std::function<void()> thrower;
    std::string expected;
  };
  const Case cases[] = {
      {[] { throw std::runtime_error("disk \"gone\"\n\tnow\\"); },
       R"(task 1 panicked with message "disk \"gone\"\n\tnow\\")"},
      {[] { throw std::string("plain"); }, R"(task 2 panicked with message "plain")"},
      {[] { throw std::logic_error("bell\x07"); }, R"(task 3 panicked with message "bell\u{7}")"},
      {[] { throw 42; }, "task 4 panicked"},
  };
  TaskRuntime runtime;
  // One runtime serves all the cases, which is why the task numbers in the expected texts run from
  // 1 to 4.
  for (const auto& c : cases) {
    auto answer = runtime.spawn_awaited<int>([&]() -> Result<int> {
      c.thrower();
      return 0;
    });
    auto result = answer.get();
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.expected);
  }
}

TEST(TaskRuntime, SpawnThenHandsOverTheAnswerOrThePanic) {
  TaskRuntime runtime;
  std::promise<Result<void>> fine;
  std::promise<Result<void>> broken;
  // The continuation receives the task's Result, or the panic text as its error when the task
  // throws.
  runtime.spawn_then<void>([] { return Result<void>{}; },
                           [&](Result<void> r) { fine.set_value(std::move(r)); });
  runtime.spawn_then<void>([]() -> Result<void> { throw std::runtime_error("x"); },
                           [&](Result<void> r) { broken.set_value(std::move(r)); });
  EXPECT_TRUE(fine.get_future().get().has_value());
  EXPECT_EQ(broken.get_future().get().error(), R"(task 2 panicked with message "x")");
}

TEST(TaskRuntime, ADetachedTaskThatThrowsLeavesTheRuntimeWorking) {
  TaskRuntime runtime;
  runtime.spawn_detached([] { throw std::runtime_error("ignored"); });
  auto after = runtime.spawn_awaited<int>([] { return Result<int>(7); });
  EXPECT_EQ(after.get(), 7);
}

TEST(TaskRuntime, GrowsWhileEveryWorkerIsBlocked) {
  // Every task waits for all the others: a fixed pool smaller than this
  // would never finish.
  constexpr int kTasks = 12;
  TaskRuntime runtime;
  std::barrier meeting(kTasks);
  std::vector<std::future<Result<int>>> answers;
  for (int i = 0; i < kTasks; ++i)
    answers.push_back(runtime.spawn_awaited<int>([&, i] {
      meeting.arrive_and_wait();
      return Result<int>(i);
    }));
  for (int i = 0; i < kTasks; ++i)
    EXPECT_EQ(answers[i].get(), i);
  // The pool must have grown to at least one worker per blocked task.
  EXPECT_GE(runtime.worker_count(), static_cast<std::size_t>(kTasks));
}

TEST(TaskRuntime, IdleWorkersEnd) {
  // 20ms is the idle time after which a worker ends; the loop below waits up to 10s for the worker
  // count to reach zero.
  TaskRuntime runtime(20ms);
  std::barrier meeting(4);
  for (int i = 0; i < 4; ++i)
    runtime.spawn_detached([&] { meeting.arrive_and_wait(); });
  auto deadline = std::chrono::steady_clock::now() + 10s;
  while (runtime.worker_count() > 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(5ms);
  EXPECT_EQ(runtime.worker_count(), 0U);
  auto again = runtime.spawn_awaited<int>([] { return Result<int>(1); });
  EXPECT_EQ(again.get(), 1) << "a runtime that shrank to nothing still runs new work";
}

TEST(TaskRuntime, DestructionLetsQueuedTasksFinish) {
  std::atomic<int> finished = 0;
  {
    TaskRuntime runtime;
    for (int i = 0; i < 20; ++i)
      runtime.spawn_detached([&] {
        std::this_thread::sleep_for(1ms);
        ++finished;
      });
  }
  // Leaving the block destroys the runtime, and it has returned only after all 20 queued tasks
  // have run.
  EXPECT_EQ(finished.load(), 20);
}

// Starts the first `allowed` threads, then fails like a system out of threads.
TaskRuntime::ThreadStarter threads_up_to(int allowed) {
  auto left = std::make_shared<std::atomic<int>>(allowed);
  return [left](std::function<void()> body) {
    // fetch_sub returns the count before the decrement, so threads_up_to(1) starts one thread and
    // every later call throws.
    if (left->fetch_sub(1) <= 0)
      throw std::system_error(EAGAIN, std::generic_category());
    std::thread(std::move(body)).detach();
  };
}

constexpr const char* kNoThread =
    "failed to spawn thread: Resource temporarily unavailable (os error 11)";

TEST(TaskRuntime, WithoutAWorkerAndWithoutThreadsATaskIsRefusedAtOnce) {
  TaskRuntime runtime(10s, threads_up_to(0));
  std::string refusal;
  bool ran = false;
  // With no worker and no thread, the refusal reaches the callback before spawn_detached returns.
  // Awaited and continued tasks get the same text as their error at once.
  runtime.spawn_detached([&] { ran = true; }, [&](const std::string& text) { refusal = text; });
  EXPECT_EQ(refusal, kNoThread);
  EXPECT_EQ(runtime.spawn_awaited<int>([] { return Result<int>(1); }).get(),
            Result<int>(fail(kNoThread)));
  std::optional<Result<void>> done;
  runtime.spawn_then<void>([] { return Result<void>{}; }, [&](Result<void> r) { done = r; });
  ASSERT_TRUE(done);
  EXPECT_EQ(*done, Result<void>(fail(kNoThread)));
  EXPECT_FALSE(ran);
  EXPECT_EQ(runtime.worker_count(), 0U);
}

TEST(TaskRuntime, WithoutNewThreadsATaskWaitsForTheWorkerThatIsAlive) {
  TaskRuntime runtime(10s, threads_up_to(1));
  std::promise<void> release;
  auto busy = runtime.spawn_awaited<int>([gate = release.get_future().share()] {
    gate.wait();
    return Result<int>(1);
  });
  bool refused = false;
  // The second thread cannot start, yet these tasks are not refused: they wait for the one busy
  // worker, which runs them after the gate opens.
  auto queued = runtime.spawn_awaited<int>([] { return Result<int>(2); });
  runtime.spawn_detached([] {}, [&](const std::string&) { refused = true; });
  release.set_value();
  EXPECT_EQ(busy.get(), 1);
  EXPECT_EQ(queued.get(), 2);
  EXPECT_FALSE(refused);
}

}  // namespace
}  // namespace harvio::tasks
