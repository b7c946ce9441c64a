/*
 * Builds and drives the main GTK window. create constructs a MainWindow and build assembles the
 * window, its icon, a web view with its own user content manager and the invoke bridge, then loads
 * kAppOrigin plus the configured page. Static signal handlers get the MainWindow as user data:
 * close and focus become WindowEvents for parts_.on_event, and each navigation goes through
 * decide_navigation. show, hide and set_focus act on the GTK window and always return an empty
 * Status.
 */
#include "platform/gtk/main_window.hpp"

#ifdef GDK_WINDOWING_X11
#include <gdk/gdkx.h>
// Xlib defines Status as a macro.
#undef Status
#endif

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/navigation_policy.hpp"
#include "platform/gtk/page_permissions.hpp"

namespace harvio::platform::gtk {

namespace {

// Treats the icon bytes as 8-bit RGB with alpha and a row stride of width*4, so a 32x32 icon has
// 128-byte rows; the pixbuf holds its own reference to the GBytes, so dropping ours leaves the
// pixels alive.
GdkPixbuf* pixbuf_of(const Icon& icon) {
  auto* bytes = g_bytes_new(icon.rgba.data(), icon.rgba.size());
  auto* pixbuf = gdk_pixbuf_new_from_bytes(bytes, GDK_COLORSPACE_RGB, TRUE, 8, icon.width,
                                           icon.height, icon.width * 4);
  g_bytes_unref(bytes);
  return pixbuf;
}

// On X11 a real server timestamp lets present_with_time raise the window; elsewhere, or before the
// window is realized, GDK_CURRENT_TIME is used.
guint32 present_time(GtkWindow* window) {
#ifdef GDK_WINDOWING_X11
  auto* gdk_window = gtk_widget_get_window(GTK_WIDGET(window));
  if (gdk_window != nullptr && GDK_IS_X11_WINDOW(gdk_window)) {
    return gdk_x11_get_server_time(gdk_window);
  }
#endif
  return GDK_CURRENT_TIME;
}

// Returning no widget means the page can never open a second view.
GtkWidget* on_create(WebKitWebView*, WebKitNavigationAction*, gpointer) {
  return nullptr;
}

// An action without a request gives an empty URI, which decide_navigation refuses because it has
// no scheme.
const char* request_uri(WebKitNavigationAction* action) {
  auto* request = webkit_navigation_action_get_request(action);
  return request == nullptr ? "" : webkit_uri_request_get_uri(request);
}

}  // namespace

std::unique_ptr<MainWindow> MainWindow::create(GtkApplication* application, MainWindowParts parts) {
  // The constructor is private, hence new; build runs once the object has its final address, since
  // the signal handlers are given this.
  std::unique_ptr<MainWindow> window(new MainWindow(std::move(parts)));
  window->build(application);
  return window;
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) {
    gtk_widget_destroy(GTK_WIDGET(window_));
  }
}

void MainWindow::build(GtkApplication* application) {
  window_ = GTK_WINDOW(gtk_application_window_new(application));
  gtk_window_set_title(window_, parts_.config.title.c_str());
  gtk_window_set_default_size(window_, parts_.config.width, parts_.config.height);
  if (parts_.icon) {
    GObjectPtr<GdkPixbuf> pixbuf(pixbuf_of(*parts_.icon));
    gtk_window_set_icon(window_, pixbuf.get());
  }

  // The view is created with this manager so the bridge attached to it serves this view; the local
  // reference ends with build.
  GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  view_ = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context",
                                       webkit_web_context_get_default(), "user-content-manager",
                                       content.get(), nullptr));
  attach_invoke_bridge(content.get(), view_, parts_.bridge);
  // Without accelerated compositing the page's frames are no slower and the
  // web process needs less than half the memory (docs/shell.md).
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(window_, "delete-event", G_CALLBACK(on_delete), this);
  g_signal_connect(window_, "focus-in-event", G_CALLBACK(on_focus), this);
  g_signal_connect(window_, "focus-out-event", G_CALLBACK(on_focus), this);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  answer_permission_requests(view_);
  g_signal_connect(view_, "create", G_CALLBACK(on_create), nullptr);

  gtk_container_add(GTK_CONTAINER(window_), GTK_WIDGET(view_));
  const auto address = std::string(kAppOrigin) + parts_.config.page;
  webkit_web_view_load_uri(view_, address.c_str());
  gtk_widget_show(GTK_WIDGET(view_));
  // With visible false the window stays hidden until show; the view is already shown, so it
  // appears with the window.
  if (parts_.config.visible) {
    gtk_widget_show(GTK_WIDGET(window_));
  }
}

Status MainWindow::show() {
  gtk_widget_show(GTK_WIDGET(window_));
  return {};
}

Status MainWindow::hide() {
  gtk_widget_hide(GTK_WIDGET(window_));
  return {};
}

Status MainWindow::set_focus() {
  gtk_window_present_with_time(window_, present_time(window_));
  return {};
}

// TRUE stops GTK from destroying the window, so a handler that prevents the close keeps it; FALSE
// lets the default close run.
gboolean MainWindow::on_delete(GtkWidget*, GdkEvent*, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  WindowEvent event(WindowEvent::Kind::close_requested);
  window.parts_.on_event(window, event);
  return event.close_prevented() ? TRUE : FALSE;
}

gboolean MainWindow::on_focus(GtkWidget*, GdkEventFocus* event, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  WindowEvent focus(event->in != 0 ? WindowEvent::Kind::focused : WindowEvent::Kind::unfocused);
  window.parts_.on_event(window, focus);
  return FALSE;
}

gboolean MainWindow::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  auto& window = *static_cast<MainWindow*>(self);
  // A response is shown only if its MIME type is supported; anything else is ignored.
  if (type == WEBKIT_POLICY_DECISION_TYPE_RESPONSE) {
    auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
    if (webkit_response_policy_decision_is_mime_type_supported(response)) {
      webkit_policy_decision_use(decision);
    } else {
      webkit_policy_decision_ignore(decision);
    }
    return TRUE;
  }
  auto* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const std::string uri = request_uri(action);
  // Navigation-action and new-window decisions both arrive here; only the latter counts as
  // new_window.
  const auto kind = type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION
                        ? NavigationKind::new_window
                        : NavigationKind::same_view;
  switch (decide_navigation(uri, kind)) {
    case NavigationVerdict::allow:
      webkit_policy_decision_use(decision);
      break;
    case NavigationVerdict::open_with_default:
      // Ignored in the view, then handed on, e.g. a mailto: link.
      webkit_policy_decision_ignore(decision);
      window.parts_.open_external(uri);
      break;
    case NavigationVerdict::refuse:
      webkit_policy_decision_ignore(decision);
      break;
  }
  return TRUE;
}

}  // namespace harvio::platform::gtk
