/*
 * Routes each call from the page by name through a fixed table of commands, each marked to run on
 * the main thread or as a task on the runtime. Main commands run on the calling thread in arrival
 * order; the one body that answers later sets main_answer_pending, and handle_invoke then queues
 * later main calls in held_calls until that answer's callback clears the flag and posts
 * run_held_calls. Tasks get their own Context copy and answer from the worker. Every body runs
 * under run_guarded, so an exception still answers the call.
 */
#include "commands/dispatcher.hpp"

#include <fmt/format.h>

#include <array>
#include <exception>
#include <functional>
#include <optional>
#include <span>
#include <utility>
#include <variant>

#include "commands/args.hpp"
#include "commands/connect_zoom.hpp"
#include "commands/desktop_commands.hpp"
#include "commands/download_commands.hpp"
#include "commands/sync_now.hpp"
#include "db/app_log.hpp"
#include "db/history.hpp"
#include "db/recordings.hpp"
#include "db/settings.hpp"
#include "db/stats.hpp"
#include "db/tokens.hpp"
#include "downloader/manager.hpp"
#include "support/task_runtime.hpp"

namespace harvio::commands {

namespace {

// The answer's value as JSON text, or the failure text.
using Answer = Result<std::string>;

// What a body needs of the back end; copied into tasks, so that a task never
// refers to the Backend itself.
struct Context {
  BackendConfig config;
  // Shared ownership lets a task keep the download manager alive for as long as the task runs.
  std::shared_ptr<downloader::DownloadManager> downloads;
};

Answer text_of(const json::Value& value) {
  return json::write(value);
}

// Chooses the JSON form by the result's value type: void answers true, a bool or int32 is written
// as itself, anything with begin() (a list of records) becomes an array of record forms, and any
// other type one record's form. A failure keeps its text as it is.
template <class T>
Answer to_answer(Result<T> result) {
  if (!result)
    return fail(std::move(result.error()));
  if constexpr (std::is_same_v<T, void>) {
    return text_of(true);
  } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, std::int32_t>) {
    return text_of(*result);
  } else if constexpr (requires { result->begin(); }) {
    return db::records_json(std::span(std::as_const(*result)));
  } else {
    return db::record_json(*result);
  }
}

// A missing `settings` argument answers with ArgReader's own text; a value that does not parse as
// Settings is wrapped by args.invalid under the key, and only a parsed record is saved.
Answer settings_arg_then_save(const Call& call) {
  const ArgReader args(call);
  auto value = args.value("settings");
  if (!value)
    return fail(value.error());
  auto settings = db::settings_from_json(*value);
  if (!settings)
    return fail(args.invalid("settings", settings.error()));
  return to_answer(db::save_settings(*settings));
}

Answer get_app_logs(const Call& call) {
  auto limit = ArgReader(call).int32("limit");
  if (!limit)
    return fail(limit.error());
  return to_answer(db::get_app_logs(*limit));
}

Answer start_download_call(const Context& ctx, const Call& call) {
  auto id = ArgReader(call).text("id");
  if (!id)
    return fail(id.error());
  return to_answer(start_download(*id, ctx.downloads));
}

Answer pause_download_call(const Context& ctx, const Call& call) {
  auto id = ArgReader(call).text("id");
  if (!id)
    return fail(id.error());
  return to_answer(pause_download(*id, *ctx.downloads));
}

Answer bulk_pause_call(const Context& ctx, const Call& call) {
  auto ids = ArgReader(call).texts("ids");
  if (!ids)
    return fail(ids.error());
  bulk_pause(*ids, *ctx.downloads);
  return text_of(true);
}

Answer bulk_download_call(const Context& ctx, const Call& call) {
  auto ids = ArgReader(call).texts("ids");
  if (!ids)
    return fail(ids.error());
  return to_answer(bulk_download(*ids, ctx.downloads));
}

Answer open_file_path_call(const Context& ctx, const Call& call) {
  auto path = ArgReader(call).text("path");
  if (!path)
    return fail(path.error());
  return to_answer(open_file_path(*path, *ctx.config.desktop));
}

// select_directory: the picker answers when it closes, on the main thread.
void select_directory_call(const Context& ctx, const Call&, std::function<void(Answer)> done) {
  // The picker keeps `done` until it closes: a chosen folder answers as a JSON string, a cancelled
  // one (nullopt) as JSON null.
  ctx.config.desktop->pick_folder([done = std::move(done)](std::optional<std::string> folder) {
    done(text_of(folder ? json::Value(std::move(*folder)) : json::Value(nullptr)));
  });
}

// main runs on the thread that called handle_invoke, one call after another; task is spawned on
// the task runtime.
enum class Runs { main, task };

// A body that answers when it returns.
using AnswerNow = Answer (*)(const Context&, const Call&);
// A body that answers later, through `done` on the main thread. Until then
// later "main" calls wait, so that they still run one after another.
using AnswerLater = void (*)(const Context&, const Call&, std::function<void(Answer)> done);

// One table entry; a captureless lambda in the table converts to AnswerNow, the only alternative
// whose signature it fits.
struct Command {
  std::string_view name;
  Runs runs;
  std::variant<AnswerNow, AnswerLater> body;
};

// The table of commands, in the order the page's bridge documents them.
constexpr std::array<Command, 18> kCommands{{
    {"get_settings", Runs::main,
     [](const Context&, const Call&) { return to_answer(db::get_settings()); }},
    {"save_settings", Runs::main,
     [](const Context&, const Call& call) { return settings_arg_then_save(call); }},
    {"connect_zoom", Runs::task,
     [](const Context& ctx, const Call&) {
       // A task because the listener's wait for the browser redirect blocks the worker, possibly
       // for minutes.
       return to_answer(
           connect_zoom(ctx.config.endpoints, ctx.config.oauth_port, *ctx.config.desktop));
     }},
    {"disconnect_zoom", Runs::main,
     [](const Context&, const Call&) { return to_answer(db::disconnect_zoom()); }},
    {"get_auth_status", Runs::main,
     [](const Context&, const Call&) { return to_answer(db::get_auth_status()); }},
    {"get_recordings", Runs::main,
     [](const Context&, const Call&) -> Answer { return db::get_recordings(); }},
    {"get_sync_history", Runs::main,
     [](const Context&, const Call&) { return to_answer(db::get_sync_history()); }},
    {"get_app_logs", Runs::main,
     [](const Context&, const Call& call) { return get_app_logs(call); }},
    {"clear_app_logs", Runs::main,
     [](const Context&, const Call&) { return to_answer(db::clear_app_logs()); }},
    {"get_dashboard_stats", Runs::main,
     [](const Context&, const Call&) { return to_answer(db::get_dashboard_stats()); }},
    {"start_download", Runs::main, AnswerNow{&start_download_call}},
    {"pause_download", Runs::main, AnswerNow{&pause_download_call}},
    {"bulk_pause", Runs::main, AnswerNow{&bulk_pause_call}},
    {"bulk_download", Runs::task, AnswerNow{&bulk_download_call}},
    {"retry_failed_downloads", Runs::task,
     [](const Context& ctx, const Call&) {
       return to_answer(retry_failed_downloads(ctx.downloads));
     }},
    {"sync_recordings_now", Runs::task,
     [](const Context& ctx, const Call&) {
       return to_answer(sync_recordings_now(ctx.config.endpoints, ctx.downloads));
     }},
    {"open_file_path", Runs::main, AnswerNow{&open_file_path_call}},
    {"select_directory", Runs::main, AnswerLater{&select_directory_call}},
}};

// A task answers from its worker when its body returns.
constexpr bool tasks_answer_when_they_return() {
  for (const auto& command : kCommands) {
    if (command.runs == Runs::task && !std::holds_alternative<AnswerNow>(command.body))
      return false;
  }
  return true;
}
// run_task takes the body with std::get<AnswerNow>, which would throw for an AnswerLater; this
// check turns such a table entry into a compile error instead.
static_assert(tasks_answer_when_they_return());

// Linear search; the first exact match wins and an unknown name gives nullptr.
const Command* find_command(std::string_view name) {
  for (const auto& command : kCommands) {
    if (command.name == name)
      return &command;
  }
  return nullptr;
}

// Success resolves with the JSON text as it is; a failure rejects with its text wrapped as a JSON
// string.
void send(Responder& reply, Answer answer) {
  if (answer)
    reply.resolve(std::move(*answer));
  else
    reply.reject(json::Value(std::move(answer.error())));
}

// A body that throws answers with a failure instead of leaving the page waiting.
template <class Body>
auto run_guarded(std::string_view name, Body&& body) -> decltype(body()) {
  // Keeps the body's own return type, so it serves Answer and Status bodies alike; a
  // std::exception adds its what() text, anything else only the command's name.
  try {
    return body();
  } catch (const std::exception& e) {
    return fail(fmt::format("command {} failed: {}", name, e.what()));
  } catch (...) {
    return fail(fmt::format("command {} failed", name));
  }
}

void run_held_calls(Backend& backend);

void run_main(Backend& backend, const Command& command, const Call& call,
              const std::shared_ptr<Responder>& reply) {
  const Context ctx{backend.config, backend.downloads};
  if (const auto* body = std::get_if<AnswerNow>(&command.body)) {
    send(*reply, run_guarded(command.name, [&] { return (*body)(ctx, call); }));
    return;
  }
  // Set before the body starts, so that a call arriving while the picker is open is held by
  // handle_invoke.
  backend.main_answer_pending = true;
  // Captures the Backend by reference and the responder by shared pointer. It answers, clears the
  // flag, then posts run_held_calls instead of calling it, so held calls run after the current
  // main-thread work returns rather than inside the picker's callback or inside run_main.
  auto done = [&backend, reply](Answer answer) {
    send(*reply, std::move(answer));
    backend.main_answer_pending = false;
    backend.config.main->post([&backend] { run_held_calls(backend); });
  };
  const auto started = run_guarded(command.name, [&]() -> Status {
    std::get<AnswerLater>(command.body)(ctx, call, done);
    return {};
  });
  // A body that threw before handing `done` on still answers and clears the flag, so held calls
  // are not stuck.
  if (!started)
    done(fail(started.error()));
}

void run_held_calls(Backend& backend) {
  // Stops as soon as a held call sets main_answer_pending again (another picker); the rest stay
  // held until that answer posts this loop anew.
  while (!backend.main_answer_pending && !backend.held_calls.empty()) {
    auto next = std::move(backend.held_calls.front());
    backend.held_calls.pop_front();
    next();
  }
}

void run_task(const Backend& backend, const Command& command, Call call,
              std::shared_ptr<Responder> reply) {
  // The first lambda runs on a worker with copies of the body pointer, the Context and the moved
  // Call, never the Backend; spawn_then hands its Answer to the second lambda, which sends it
  // through the responder.
  tasks::TaskRuntime::global().spawn_then<std::string>(
      [body = std::get<AnswerNow>(command.body), ctx = Context{backend.config, backend.downloads},
       call = std::move(call)] { return body(ctx, call); },
      [reply = std::move(reply)](Answer answer) { send(*reply, std::move(answer)); });
}

}  // namespace

bool handle_invoke(Backend& backend, Call call, std::shared_ptr<Responder> reply) {
  const Command* command = find_command(call.command);
  if (!command)
    return false;
  // Tasks skip the held queue: they start at once even while a picker is open.
  if (command->runs == Runs::task) {
    run_task(backend, *command, std::move(call), std::move(reply));
    return true;
  }
  // Calls held for an answered picker run first: a call arriving before they
  // ran waits behind them.
  if (backend.main_answer_pending || !backend.held_calls.empty()) {
    // The command pointer refers into the static table and stays valid; the call and responder
    // move into the closure.
    backend.held_calls.push_back(
        [&backend, command, call = std::move(call), reply = std::move(reply)] {
          run_main(backend, *command, call, reply);
        });
    return true;
  }
  run_main(backend, *command, call, reply);
  return true;
}

std::string command_not_found(std::string_view name) {
  return fmt::format("Command {} not found", name);
}

}  // namespace harvio::commands
