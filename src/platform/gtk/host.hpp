#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "commands/host.hpp"
#include "platform/desktop.hpp"
#include "support/app_handle.hpp"
#include "support/result.hpp"

// The window host as the application sees it: what the start-up code hands
// in, and what its window and tray handlers may do. Nothing here names GTK,
// WebKit or D-Bus; gtk_host.hpp is the implementation.
namespace harvio::platform::gtk {

// One answer of the harvio://app/ scheme.
struct SchemeAnswer {
  int status = 200;
  std::string content_type;
  std::string bytes;
};

// Answers one request of the page, by the path of harvio://app/PATH ("/index.html").
// Called on the main thread.
using AssetResolver = std::function<SchemeAnswer(std::string_view path)>;

// Raw RGBA pixels, rows top to bottom.
struct Icon {
  std::vector<std::uint8_t> rgba;
  int width = 0;
  int height = 0;
};

struct WindowConfig {
  std::string label;  // "main"
  std::string page;   // a path of the asset table, "index.html"
  std::string title;
  int width = 0;
  int height = 0;
  bool visible = true;
};

class Window {
 public:
  virtual ~Window() = default;
  virtual const std::string& label() const = 0;
  virtual Status show() = 0;
  virtual Status hide() = 0;
  virtual Status set_focus() = 0;
};

// An event of a window. Only a close request can be cancelled.
class WindowEvent {
 public:
  enum class Kind { close_requested, focused, unfocused };
  explicit WindowEvent(Kind kind) : kind_(kind) {}
  Kind kind() const { return kind_; }
  void prevent_close() { close_prevented_ = true; }
  bool close_prevented() const { return close_prevented_; }

 private:
  Kind kind_;
  bool close_prevented_ = false;
};

enum class MouseButton { left, right, middle };
enum class MouseButtonState { up, down };

// A pointer event on the tray icon. The tray protocol of the Linux desktops
// reports only finished clicks: Activate is a left click, SecondaryActivate a
// middle click, ContextMenu a right click; hosts open the menu themselves.
struct TrayIconEvent {
  enum class Kind { click, double_click, enter, move, leave };
  Kind kind = Kind::click;
  MouseButton button = MouseButton::left;
  MouseButtonState button_state = MouseButtonState::up;
};

struct TrayMenuItem {
  std::string id;
  std::string label;
  bool enabled = true;
};

class Application;

struct TrayOptions {
  Icon icon;
  std::vector<TrayMenuItem> menu;
  std::function<void(Application&, const std::string& item_id)> on_menu;
  std::function<void(Application&, const TrayIconEvent&)> on_icon;
};

// The running application. Every member is called on the main thread only,
// except the handles, which may be copied to and used from any thread.
class Application {
 public:
  virtual ~Application() = default;
  virtual Window* get_window(std::string_view label) = 0;
  virtual const std::optional<Icon>& default_window_icon() const = 0;
  virtual std::shared_ptr<AppHandle> app_handle() = 0;
  virtual std::shared_ptr<platform::Desktop> desktop() = 0;
  virtual std::shared_ptr<commands::MainThread> main_thread() = 0;
  // Fails when the tray cannot be created (no session bus, the item cannot be exported).
  virtual Status add_tray(TrayOptions options) = 0;
  // Ends the process at once: standard output and error are flushed, no
  // thread is joined, running work ends with the process.
  [[noreturn]] virtual void exit(int code) = 0;
};

// Dispatches one call of the page; false, without answering, when the name is
// none of the application's commands (the host then rejects it with `not_found`).
using InvokeHandler =
    std::function<bool(commands::Call call, std::shared_ptr<commands::Responder> reply)>;

struct HostConfig {
  std::string identifier;  // the single-instance name on the session bus
  std::string program_name;
  std::string application_name;
  std::vector<WindowConfig> windows;
  std::optional<Icon> default_window_icon;
  AssetResolver assets;
  // Runs once, in the first instance, after the windows exist and before the
  // first call of the page. A failure text is printed and ends the process with 101.
  std::function<Status(Application&)> setup;
  std::function<void(Window&, WindowEvent&)> on_window_event;
  InvokeHandler invoke;
  std::function<std::string(std::string_view command)> not_found;
};

// The exit code of every start-up failure.
inline constexpr int kStartupFailureExit = 101;

}  // namespace harvio::platform::gtk
