/*
 * Sets the page's permissions: the app origin is granted notifications when the context starts up,
 * and each permission request from the view is allowed for notifications and denied for every
 * other kind.
 */
#include "platform/gtk/page_permissions.hpp"

#include <memory>

namespace harvio::platform::gtk {

namespace {

struct SecurityOriginUnref {
  void operator()(WebKitSecurityOrigin* origin) const { webkit_security_origin_unref(origin); }
};

// A one-element GList on the stack lists the app origin as allowed and no origin as disallowed;
// the origin is unref'd at scope end.
void on_initialize_notifications(WebKitWebContext* context, gpointer) {
  std::unique_ptr<WebKitSecurityOrigin, SecurityOriginUnref> origin(
      webkit_security_origin_new_for_uri(kAppSecurityOrigin));
  GList allowed{.data = origin.get(), .next = nullptr, .prev = nullptr};
  webkit_web_context_initialize_notification_permissions(context, &allowed, nullptr);
}

gboolean on_permission_request(WebKitWebView*, WebKitPermissionRequest* request, gpointer) {
  if (WEBKIT_IS_NOTIFICATION_PERMISSION_REQUEST(request)) {
    webkit_permission_request_allow(request);
  } else {
    webkit_permission_request_deny(request);
  }
  // TRUE marks the request as handled, so WebKit applies no default answer.
  return TRUE;
}

}  // namespace

void grant_page_notifications(WebKitWebContext* context) {
  g_signal_connect(context, "initialize-notification-permissions",
                   G_CALLBACK(on_initialize_notifications), nullptr);
}

void answer_permission_requests(WebKitWebView* view) {
  g_signal_connect(view, "permission-request", G_CALLBACK(on_permission_request), nullptr);
}

}  // namespace harvio::platform::gtk
