/*
 * Wires the program together. The context is built off the main thread and turned into a host
 * configuration. Its callbacks serve embedded assets, run setup, handle window events and forward
 * page invocations to the back end that setup stores in the shared state.
 */
#include "lib/run.hpp"

#include "commands/dispatcher.hpp"
#include "lib/asset_server.hpp"
#include "lib/context_thread.hpp"
#include "lib/embedded_assets.hpp"
#include "lib/handlers.hpp"
#include "lib/setup.hpp"
#include "platform/gtk/gtk_host.hpp"

namespace harvio::app {

namespace {

using platform::gtk::exit_now;
using platform::gtk::kStartupFailureExit;

AppContext context_or_exit() {
  auto context = build_context_on_thread(AssetTable(embedded_assets()));
  if (context) {
    return std::move(*context);
  }
  // Each failure kind has its own message, and both end the process with the start-up failure exit
  // code.
  if (context.error() == ContextFailure::thread_not_started) {
    exit_now(kStartupFailureExit, "unable to create thread with 8MiB stack");
  }
  exit_now(kStartupFailureExit, "the generated application context panicked during its creation");
}

platform::gtk::HostConfig host_config(const AppContext& context, AppState& state) {
  // The assets lambda captures context.assets by value. Setup and invoke capture state by
  // reference, which stays valid because state is static in run.
  return {
      .identifier = context.identity.identifier,
      .program_name = "harvio",
      .application_name = context.identity.product_name,
      .windows = context.windows,
      .default_window_icon = context.default_window_icon,
      .assets = [assets =
                     context.assets](std::string_view path) { return serve_asset(assets, path); },
      .setup =
          [&state](platform::gtk::Application& application) {
            return setup_app(application, state);
          },
      .on_window_event = handle_window_event,
      .invoke =
          [&state](commands::Call call, std::shared_ptr<commands::Responder> reply) {
            // A call that arrives while no back end is stored, before setup or after it failed, is
            // answered with a rejection instead of reaching the dispatcher.
            if (!state.backend) {
              reply->reject("state not managed for field `downloadManager`");
              return true;
            }
            return commands::handle_invoke(*state.backend, std::move(call), std::move(reply));
          },
      .not_found = commands::command_not_found,
  };
}

}  // namespace

int run(int argc, char** argv) {
  const auto context = context_or_exit();
  // The shared state outlives the main loop: the process ends inside it.
  static AppState state;
  return platform::gtk::run_gtk_host(host_config(context, state), argc, argv);
}

}  // namespace harvio::app
