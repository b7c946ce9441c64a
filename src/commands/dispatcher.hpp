#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "commands/backend.hpp"
#include "commands/host.hpp"

namespace harvio::commands {

// Dispatches one call of the page. Called on the main thread only.
//
// Returns false for a name outside the table of 18 commands, without touching
// `reply`; the host then rejects the call with command_not_found(name).
// Returns true otherwise, and the dispatcher answers through `reply` exactly
// once:
// - "main" commands read their arguments and run on the calling thread; the
//   answer is sent before handle_invoke returns, except for select_directory,
//   answered when the picker closes. While the picker is open, later "main"
//   calls are held and run in arrival order after it answered.
// - connect_zoom, bulk_download, retry_failed_downloads and
//   sync_recordings_now run as tasks on the runtime; handle_invoke returns at
//   once and the task reads the arguments, runs the body and answers.
// An argument error rejects with "invalid args `KEY` for command `NAME`: ..."
// and runs nothing.
bool handle_invoke(Backend& backend, Call call, std::shared_ptr<Responder> reply);

// "Command NAME not found".
std::string command_not_found(std::string_view name);

}  // namespace harvio::commands
