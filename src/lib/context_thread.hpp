#pragma once

#include <cstddef>
#include <expected>
#include <optional>

#include "lib/app_context.hpp"

namespace harvio::app {

inline constexpr std::size_t kContextThreadStack = 8 * 1024 * 1024;

// Why the configuration could not be built.
enum class ContextFailure {
  thread_not_started,  // "unable to create thread with 8MiB stack"
  panicked,            // the construction threw inside the thread
};

// Runs build_app_context(assets) on a new thread named "gen-app-context" with
// an 8 MiB stack, waits for it and hands back its result.
std::expected<AppContext, ContextFailure> build_context_on_thread(AssetTable assets);

}  // namespace harvio::app
