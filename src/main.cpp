/*
 * Hands the command line to the application's run and returns its exit code.
 */
#include "lib/run.hpp"

int main(int argc, char** argv) {
  return harvio::app::run(argc, argv);
}
