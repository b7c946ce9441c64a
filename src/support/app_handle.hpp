#pragma once

#include <string>
#include <string_view>

namespace harvio {

// The back end's way to the page: events pushed to every window of the page.
// Implemented by the window host, by the test host, and by recording emitters
// in tests. May be called from any thread; an implementation hands the event
// over to whatever thread delivers it. Failures to deliver are not reported.
class AppHandle {
 public:
  virtual ~AppHandle() = default;

  // `payload_json` is compact JSON text, for example a DownloadProgress record
  // for "download-progress" or an integer for "sync-complete".
  virtual void emit(std::string_view event, std::string payload_json) = 0;
};

}  // namespace harvio
