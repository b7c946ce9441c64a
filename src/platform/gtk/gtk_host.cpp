/*
 * Runs the GTK application host. run initialises GTK, connects to the session bus, registers the
 * single-instance application and enters its main loop. The first activate calls start, which
 * holds the application, registers the app scheme and page notifications, and builds the desktop,
 * the windows and the page events. start then runs the setup step. Later activates only show and
 * focus the first window. Trays need the bus connection kept from run. exit and every start-up
 * failure end the process through exit_now, without unwinding.
 */
#include "platform/gtk/gtk_host.hpp"

#include <gtk/gtk.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/gtk_desktop.hpp"
#include "platform/gtk/main_loop.hpp"
#include "platform/gtk/main_window.hpp"
#include "platform/gtk/page_events.hpp"
#include "platform/gtk/page_permissions.hpp"
#include "platform/gtk/tray.hpp"
#include "platform/gtk/uri_scheme.hpp"

namespace harvio::platform::gtk {

// _exit skips atexit handlers and static destructors, so fflush(nullptr) flushes every stdio
// stream beforehand.
void exit_now(int code, std::string_view message) {
  if (!message.empty()) {
    std::fprintf(stderr, "%.*s\n", static_cast<int>(message.size()), message.data());
  }
  std::fflush(nullptr);
  _exit(code);
}

namespace {

// Every start-up failure ends with kStartupFailureExit (101), its reason prefixed with the same
// words.
[[noreturn]] void startup_failure(std::string_view reason) {
  exit_now(kStartupFailureExit,
           std::string("error while running application: ") + std::string(reason));
}

class GtkApplicationHost final : public Application {
 public:
  explicit GtkApplicationHost(HostConfig config) : config_(std::move(config)) {}

  int run(int argc, char** argv);

  // A linear search by label: the first window with that label wins, and the answer is null when
  // none matches.
  Window* get_window(std::string_view label) override {
    for (auto& window : windows_) {
      if (window->label() == label) {
        return window.get();
      }
    }
    return nullptr;
  }
  const std::optional<Icon>& default_window_icon() const override {
    return config_.default_window_icon;
  }
  // events_ stays null until start has made at least one window.
  std::shared_ptr<AppHandle> app_handle() override { return events_; }
  std::shared_ptr<platform::Desktop> desktop() override { return desktop_; }
  std::shared_ptr<commands::MainThread> main_thread() override { return main_thread_; }
  Status add_tray(TrayOptions options) override;
  [[noreturn]] void exit(int code) override {
    if (bus_) {
      // Answers already queued (the tray host's menu call) still reach the bus.
      g_dbus_connection_flush_sync(bus_.get(), nullptr, nullptr);
    }
    exit_now(code);
  }

 private:
  static void on_activate(GApplication*, gpointer self);
  void start();
  void present_main();
  GtkWindow* main_gtk_window() const;

  HostConfig config_;
  GObjectPtr<GtkApplication> application_;
  GObjectPtr<GDBusConnection> bus_;
  std::string bus_error_;
  bool started_ = false;
  std::vector<std::unique_ptr<MainWindow>> windows_;
  std::vector<std::unique_ptr<Tray>> trays_;
  std::shared_ptr<AppHandle> events_;
  std::shared_ptr<platform::Desktop> desktop_;
  std::shared_ptr<commands::MainThread> main_thread_ = std::make_shared<GlibMainThread>();
};

int GtkApplicationHost::run(int argc, char** argv) {
  g_set_prgname(config_.program_name.c_str());
  g_set_application_name(config_.application_name.c_str());
  // gtk_init_check returns FALSE rather than aborting when no display opens; a display name given
  // on the command line goes into the message.
  if (gtk_init_check(&argc, &argv) == FALSE) {
    const char* display = gdk_get_display_arg_name();
    startup_failure(display != nullptr && *display != '\0'
                        ? std::string("cannot open display ") + display
                        : std::string("cannot open display"));
  }

  // One error variable per call: the bus's is freed once read, and a call
  // handed a pointer to a set (or freed) error would write over it.
  GError* bus_failure = nullptr;
  bus_.reset(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &bus_failure));
  auto flags = G_APPLICATION_DEFAULT_FLAGS;
  if (!bus_) {
    // Without a session bus there is no single instance; the tray then fails in the setup step.
    GErrorPtr error(bus_failure);
    bus_error_ = error ? error->message : "cannot connect to the session bus";
    // NON_UNIQUE lets registration go on without a bus, at the cost of later starts running as
    // separate instances.
    flags = G_APPLICATION_NON_UNIQUE;
  }
  application_.reset(gtk_application_new(config_.identifier.c_str(), flags));
  // this stays valid for the signal because run_gtk_host never deletes the host.
  g_signal_connect(application_.get(), "activate", G_CALLBACK(on_activate), this);
  GError* register_failure = nullptr;
  if (g_application_register(G_APPLICATION(application_.get()), nullptr, &register_failure) ==
      FALSE) {
    GErrorPtr error(register_failure);
    startup_failure(error ? error->message : "cannot register the application");
  }
  const auto status = g_application_run(G_APPLICATION(application_.get()), argc, argv);
  std::fflush(nullptr);
  return status;
}

void GtkApplicationHost::on_activate(GApplication*, gpointer self) {
  auto& host = *static_cast<GtkApplicationHost*>(self);
  // A repeated activate only brings the first window forward; start runs once.
  if (host.started_) {
    host.present_main();
    return;
  }
  host.started_ = true;
  host.start();
}

GtkWindow* GtkApplicationHost::main_gtk_window() const {
  // The first window counts as the main one; the answer is null before start or with no windows
  // configured.
  return windows_.empty() ? nullptr : windows_.front()->gtk_window();
}

void GtkApplicationHost::start() {
  // The hold keeps the main loop running even when no window is open.
  g_application_hold(G_APPLICATION(application_.get()));
  register_app_scheme(webkit_web_context_get_default(), config_.assets);
  grant_page_notifications(webkit_web_context_get_default());
  // The parent lookup is deferred, so the picker uses the first window as it exists when the
  // dialog opens.
  desktop_ = std::make_shared<GtkDesktop>([this] { return main_gtk_window(); });
  for (const auto& window_config : config_.windows) {
    MainWindowParts parts{
        .config = window_config,
        .icon = config_.default_window_icon,
        .bridge = {config_.invoke, config_.not_found},
        .on_event = config_.on_window_event,
        .open_external =
            [desktop = desktop_](const std::string& uri) {
              (void)desktop->open(uri, OpenKind::web_address);
            },
    };
    windows_.push_back(MainWindow::create(application_.get(), std::move(parts)));
  }
  if (!windows_.empty()) {
    // Page events reach only the first window's page.
    events_ = std::make_shared<PageEvents>(windows_.front()->web_view());
  }
  // setup runs after the windows and page events exist, so it can reach them through this host.
  if (auto done = config_.setup(*this); !done) {
    exit_now(kStartupFailureExit, done.error());
  }
}

void GtkApplicationHost::present_main() {
  if (windows_.empty()) {
    return;
  }
  auto& window = *windows_.front();
  (void)window.show();
  (void)window.set_focus();
}

Status GtkApplicationHost::add_tray(TrayOptions options) {
  if (!bus_) {
    // Reports why run could not connect to the bus.
    return fail(bus_error_);
  }
  auto tray = Tray::create(bus_.get(), std::move(options), *this);
  if (!tray) {
    return fail(std::move(tray.error()));
  }
  // Each tray is kept by the host until the process ends.
  trays_.push_back(std::move(*tray));
  return {};
}

}  // namespace

int run_gtk_host(HostConfig config, int argc, char** argv) {
  // Lives until the process ends: the main loop never returns in the first instance.
  static GtkApplicationHost* host = nullptr;
  // The host is never deleted: the exit paths use _exit, and the activate signal holds this
  // pointer.
  host = new GtkApplicationHost(std::move(config));
  return host->run(argc, argv);
}

}  // namespace harvio::platform::gtk
