#pragma once

#include <webkit2/webkit2.h>

namespace harvio::platform::gtk {

// The page's own origin, granted notifications ahead of any request.
inline constexpr const char* kAppSecurityOrigin = "harvio://app";

// Grants notifications to the page's origin whenever the context's web
// process asks for its first permissions. The page's own start-up request
// would otherwise leave the permission at "default". Main thread, before the
// first view loads.
void grant_page_notifications(WebKitWebContext* context);

// Allows a notification request of the view's page and refuses every other
// permission kind. Main thread.
void answer_permission_requests(WebKitWebView* view);

}  // namespace harvio::platform::gtk
