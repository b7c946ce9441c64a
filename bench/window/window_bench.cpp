// The real program with a measuring script added from outside: the same
// start-up, window host, back end and page as `harvio`, plus
//   - a catalogue of many recordings seeded before start (--rows N),
//   - the web view's hardware-acceleration policy forced when asked
//     (--acceleration always|never; by default the window's own policy),
//   - for the bulk download (--bulk-files N --file-base URL --download-folder
//     PATH), N failed rows whose files the bench serves, an account, and
//     every other row completed,
//   - the page script given by --probe FILE, run once the page has loaded and
//     settled (--settle SECONDS) with `scenario` ("actions", or "bulk" with
//     --bulk-files) and `bulkFiles` as its arguments, whose answer is printed
//     as one line "probe JSON" on standard output.
// The program itself knows nothing of this: the bench reaches its web view
// through GLib emission hooks installed before the program starts. The
// process then keeps running until it is killed, so that its memory can be
// read after the actions. Run by bench/window/run.sh.

#include <glib.h>
#include <webkit2/webkit2.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "catalogue_seed.hpp"
#include "lib/run.hpp"

namespace {

struct Options {
  int rows = 10'000;
  std::string acceleration;  // "", "always" or "never"
  std::string probe_path;
  double settle_seconds = 3;
  int bulk_files = 0;
  std::string file_base;
  std::string download_folder;
};

struct Probe {
  Options options;
  std::string script;
  bool loaded = false;
};

Probe probe;

bool parse(int argc, char** argv, Options& o) {
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string flag = argv[i];
    if (flag == "--rows")
      o.rows = std::atoi(argv[i + 1]);
    else if (flag == "--acceleration")
      o.acceleration = argv[i + 1];
    else if (flag == "--probe")
      o.probe_path = argv[i + 1];
    else if (flag == "--settle")
      o.settle_seconds = std::atof(argv[i + 1]);
    else if (flag == "--bulk-files")
      o.bulk_files = std::atoi(argv[i + 1]);
    else if (flag == "--file-base")
      o.file_base = argv[i + 1];
    else if (flag == "--download-folder")
      o.download_folder = argv[i + 1];
    else
      return false;
  }
  const bool bulk_complete =
      o.bulk_files == 0 || (!o.file_base.empty() && !o.download_folder.empty());
  return argc % 2 == 1 && !o.probe_path.empty() && bulk_complete &&
         (o.acceleration.empty() || o.acceleration == "always" || o.acceleration == "never");
}

void print_line(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

void on_probe_done(GObject* view, GAsyncResult* result, gpointer) {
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

GVariant* probe_arguments() {
  GVariantBuilder builder;
  g_variant_builder_init(&builder, G_VARIANT_TYPE_VARDICT);
  g_variant_builder_add(&builder, "{sv}", "scenario",
                        g_variant_new_string(probe.options.bulk_files > 0 ? "bulk" : "actions"));
  g_variant_builder_add(&builder, "{sv}", "bulkFiles",
                        g_variant_new_int32(probe.options.bulk_files));
  return g_variant_builder_end(&builder);
}

gboolean run_probe(gpointer view) {
  webkit_web_view_call_async_javascript_function(WEBKIT_WEB_VIEW(view), probe.script.c_str(), -1,
                                                 probe_arguments(), nullptr, nullptr, nullptr,
                                                 on_probe_done, nullptr);
  return G_SOURCE_REMOVE;
}

// The view is put into its window before its page is requested: the policy
// set here holds from the first load.
gboolean on_parent_set(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* instance = g_value_get_object(&params[0]);
  if (!WEBKIT_IS_WEB_VIEW(instance) || probe.options.acceleration.empty())
    return TRUE;
  auto* settings = webkit_web_view_get_settings(WEBKIT_WEB_VIEW(instance));
  webkit_settings_set_hardware_acceleration_policy(
      settings, probe.options.acceleration == "never" ? WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER
                                                      : WEBKIT_HARDWARE_ACCELERATION_POLICY_ALWAYS);
  return TRUE;
}

gboolean on_load_changed(GSignalInvocationHint*, guint, const GValue* params, gpointer) {
  auto* view = g_value_get_object(&params[0]);
  const auto event = static_cast<WebKitLoadEvent>(g_value_get_enum(&params[1]));
  if (event != WEBKIT_LOAD_FINISHED || probe.loaded)
    return TRUE;
  probe.loaded = true;
  print_line("loaded");
  g_timeout_add(static_cast<guint>(probe.options.settle_seconds * 1000), run_probe, view);
  return TRUE;
}

void install_hooks() {
  g_type_class_unref(g_type_class_ref(GTK_TYPE_WIDGET));
  g_type_class_unref(g_type_class_ref(WEBKIT_TYPE_WEB_VIEW));
  g_signal_add_emission_hook(g_signal_lookup("parent-set", GTK_TYPE_WIDGET), 0, on_parent_set,
                             nullptr, nullptr);
  g_signal_add_emission_hook(g_signal_lookup("load-changed", WEBKIT_TYPE_WEB_VIEW), 0,
                             on_load_changed, nullptr, nullptr);
}

}  // namespace

int main(int argc, char** argv) {
  if (!parse(argc, argv, probe.options)) {
    std::fprintf(stderr,
                 "usage: harvio_window_bench --probe FILE [--rows N] "
                 "[--acceleration always|never] [--settle SECONDS] [--bulk-files N "
                 "--file-base URL --download-folder PATH]\n");
    return 2;
  }
  std::ifstream in(probe.options.probe_path);
  std::stringstream text;
  text << in.rdbuf();
  probe.script = text.str();
  if (probe.script.empty()) {
    std::fprintf(stderr, "no probe script in %s\n", probe.options.probe_path.c_str());
    return 2;
  }
  if (auto seeded = harvio::bench::seed_catalogue(probe.options.rows); !seeded) {
    std::fprintf(stderr, "catalogue: %s\n", seeded.error().c_str());
    return 2;
  }
  if (probe.options.bulk_files > 0) {
    auto bulk = harvio::bench::seed_bulk_download(probe.options.bulk_files, probe.options.file_base,
                                                  probe.options.download_folder);
    if (!bulk) {
      std::fprintf(stderr, "bulk download: %s\n", bulk.error().c_str());
      return 2;
    }
  }
  install_hooks();
  char* program_only[] = {argv[0], nullptr};
  return harvio::app::run(1, program_only);
}
