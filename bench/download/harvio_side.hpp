#pragma once

#include <string>

namespace harvio::bench {

// Runs in a child process of its own: a fresh data home under `work`, the
// catalogue rows of the files named on the server, and their download, one
// file by download_recording, ten by the queue with ten slots. Answers the
// process exit code.
int run_harvio_side(const std::string& work, const std::string& which, int port);

}  // namespace harvio::bench
