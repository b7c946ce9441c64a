/*
 * Delivers events to the page as scripts run in the main view on the main thread.
 */
#include "platform/gtk/page_events.hpp"

#include "platform/gtk/main_loop.hpp"
#include "support/json.hpp"

namespace harvio::platform::gtk {

std::string event_script(std::string_view event, std::string_view payload_json) {
  std::string script = "window.__HARVIO__ && window.__HARVIO__.emit(";
  // Written as a JSON string so quotes in the name stay inside the literal; the payload is spliced
  // in raw.
  script += json::write(json::Value(std::string(event)));
  script += ", ";
  script += payload_json;
  script += ")";
  return script;
}

void PageEvents::emit(std::string_view event, std::string payload_json) {
  invoke_on_main([view = view_, script = event_script(event, payload_json)] {
    // No callback is given, so the script's result is never read.
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        nullptr, nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace harvio::platform::gtk
