#pragma once

namespace harvio::app {

// The program: builds the application configuration on a thread of its own
// with an 8 MiB stack, then runs the window host until the user quits. Every
// start-up failure prints its message on standard error and ends the process
// with exit code 101. Returns only in a later start of the program (0, after
// showing the first instance's window).
int run(int argc, char** argv);

}  // namespace harvio::app
