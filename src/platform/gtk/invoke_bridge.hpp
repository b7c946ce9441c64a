#pragma once

#include <webkit2/webkit2.h>

#include <functional>
#include <string>
#include <string_view>

#include "platform/gtk/host.hpp"
#include "support/json.hpp"

namespace harvio::platform::gtk {

// The name the page posts to: window.webkit.messageHandlers.harvio.
inline constexpr const char* kBridgeName = "harvio";

struct BridgeHandlers {
  InvokeHandler invoke;
  std::function<std::string(std::string_view command)> not_found;
};

// {"KEY":VALUE} as compact JSON, written around the value's own JSON text: a
// large answer (the whole catalogue) is not copied into an envelope object first.
std::string answer_envelope(std::string_view key, std::string_view value_json);

// Lets the page in `view` call the application: it posts {cmd, args} and the
// promise resolves with a string, the text of {"ok": value} or {"err": text},
// which the page parses. Calls are answered only while the view shows our own
// page; the handler runs on the main thread and answers may come later from
// any thread (they are delivered on the main thread). Call before the view
// loads its page.
void attach_invoke_bridge(WebKitUserContentManager* content, WebKitWebView* view,
                          BridgeHandlers handlers);

}  // namespace harvio::platform::gtk
