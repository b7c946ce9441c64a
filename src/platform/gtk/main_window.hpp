#pragma once

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "platform/desktop.hpp"
#include "platform/gtk/host.hpp"
#include "platform/gtk/invoke_bridge.hpp"

namespace harvio::platform::gtk {

struct MainWindowParts {
  WindowConfig config;
  std::optional<Icon> icon;
  BridgeHandlers bridge;
  std::function<void(Window&, WindowEvent&)> on_event;
  // Opens what the view hands to the default handler (mailto:, new-window links).
  std::function<void(const std::string& uri)> open_external;
};

// A GTK window holding the web view of the page. Created and used on the main
// thread only; it lives until the process ends (closing only hides it).
class MainWindow final : public Window {
 public:
  static std::unique_ptr<MainWindow> create(GtkApplication* application, MainWindowParts parts);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  const std::string& label() const override { return parts_.config.label; }
  Status show() override;
  Status hide() override;
  Status set_focus() override;

  GtkWindow* gtk_window() const { return window_; }
  WebKitWebView* web_view() const { return view_; }

 private:
  explicit MainWindow(MainWindowParts parts) : parts_(std::move(parts)) {}
  void build(GtkApplication* application);
  static gboolean on_delete(GtkWidget*, GdkEvent*, gpointer self);
  static gboolean on_focus(GtkWidget*, GdkEventFocus* event, gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  MainWindowParts parts_;
  GtkWindow* window_ = nullptr;  // owned by GTK's toplevel list
  WebKitWebView* view_ = nullptr;
};

}  // namespace harvio::platform::gtk
