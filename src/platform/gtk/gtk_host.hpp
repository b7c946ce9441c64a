#pragma once

#include "platform/gtk/host.hpp"

namespace harvio::platform::gtk {

// Runs the application under GTK: opens the display, makes the process the
// single instance of `config.identifier` on the session bus (a later start
// shows and focuses the first instance's window and ends with 0), creates the
// windows and calls the setup step once, then runs the main loop until the
// application exits. Returns only in a later instance, with its exit code;
// a start-up failure prints its message and ends the process with 101.
// Call on the main thread, once.
int run_gtk_host(HostConfig config, int argc, char** argv);

// Prints `message` on standard error and ends the process with `code`, at once.
[[noreturn]] void exit_now(int code, std::string_view message = {});

}  // namespace harvio::platform::gtk
