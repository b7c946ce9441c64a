#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "support/app_handle.hpp"

namespace harvio::platform::gtk {

// The script that delivers one event to the page's bridge module, which
// defines window.__HARVIO__ when it loads; before that the event is dropped.
std::string event_script(std::string_view event, std::string_view payload_json);

// Events for the page in the main view. Any thread: the script is run on the
// main thread. The view is never destroyed while the program runs.
class PageEvents final : public AppHandle {
 public:
  explicit PageEvents(WebKitWebView* view) : view_(view) {}
  void emit(std::string_view event, std::string payload_json) override;

 private:
  WebKitWebView* view_;
};

}  // namespace harvio::platform::gtk
