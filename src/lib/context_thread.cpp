/*
 * Builds the application context on a pthread with a fixed stack size, blocking the caller until
 * it ends. The worker writes into a job that lives on the caller's stack, which is valid because
 * the caller joins before returning. An exception inside the worker leaves the result empty, and
 * the caller reports that as panicked.
 */
#include "lib/context_thread.hpp"

#include <pthread.h>

#include <exception>

namespace harvio::app {

namespace {

struct ContextJob {
  AssetTable assets;
  std::optional<AppContext> context;
};

void* build_in_thread(void* data) {
  auto& job = *static_cast<ContextJob*>(data);
  pthread_setname_np(pthread_self(), "gen-app-context");
  try {
    job.context = build_app_context(job.assets);
  } catch (...) {
    job.context.reset();
  }
  return nullptr;
}

}  // namespace

std::expected<AppContext, ContextFailure> build_context_on_thread(AssetTable assets) {
  ContextJob job{assets, std::nullopt};
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) {
    return std::unexpected(ContextFailure::thread_not_started);
  }
  pthread_t thread{};
  // Short-circuit: if the stack size cannot be set, pthread_create is never called and nothing
  // needs joining.
  const bool started = pthread_attr_setstacksize(&attributes, kContextThreadStack) == 0 &&
                       pthread_create(&thread, &attributes, build_in_thread, &job) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) {
    return std::unexpected(ContextFailure::thread_not_started);
  }
  pthread_join(thread, nullptr);
  if (!job.context) {
    return std::unexpected(ContextFailure::panicked);
  }
  return std::move(*job.context);
}

}  // namespace harvio::app
