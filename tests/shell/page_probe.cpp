// The real program with a test's page script:
//   harvio-page-probe SCRIPT_FILE
// runs the program as it ships (`app::run`: the same start-up, window host,
// back end and page) and, once the page has loaded, runs the script (the body
// of an async function) in the page's own world, then prints its answer as
// one line "probe JSON", or "probe-failed TEXT", on standard output. The
// program knows nothing of this: the script is started from a GLib emission
// hook on the view's load-changed signal, installed before the program
// starts. A test tool, built with the tests and never installed.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "lib/run.hpp"

namespace {

std::string script;
bool started = false;

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void on_script_done(GObject* view, GAsyncResult* result, gpointer) {
  GError* error = nullptr;
  JSCValue* value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    print_line(std::string("probe-failed ") + error->message);
    g_error_free(error);
    return;
  }
  char* json = jsc_value_to_json(value, 0);
  print_line(std::string("probe ") + (json != nullptr ? json : "null"));
  g_free(json);
  g_object_unref(value);
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* view = WEBKIT_WEB_VIEW(g_value_get_object(&params[0]));
  const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&params[1]));
  if (event != WEBKIT_LOAD_FINISHED || started)
    return TRUE;
  started = true;
  webkit_web_view_call_async_javascript_function(view, script.c_str(), -1, nullptr, nullptr,
                                                 nullptr, nullptr, on_script_done, nullptr);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fputs("usage: harvio-page-probe SCRIPT_FILE\n", stderr);
    return 2;
  }
  std::ifstream in(argv[1]);
  std::stringstream text;
  text << in.rdbuf();
  script = text.str();
  if (script.empty()) {
    std::fprintf(stderr, "no page script in %s\n", argv[1]);
    return 2;
  }
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                             on_load_changed, nullptr, nullptr);
  char* program_only[] = {argv[0], nullptr};
  return harvio::app::run(1, program_only);
}
