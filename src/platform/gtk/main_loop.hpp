#pragma once

#include <functional>

#include "commands/host.hpp"

namespace harvio::platform::gtk {

// Runs `work` on the main thread: at once when called there, else as soon as
// the main loop is free. Any thread.
void invoke_on_main(std::function<void()> work);

// Runs `work` on the main thread after the current main-thread work returns,
// in the order posted. Any thread.
void post_to_main(std::function<void()> work);

// Where held "main" commands of the page resume: the GTK main loop.
class GlibMainThread final : public commands::MainThread {
 public:
  void post(std::function<void()> work) override { post_to_main(std::move(work)); }
};

}  // namespace harvio::platform::gtk
