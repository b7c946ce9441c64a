/*
 * Serves the app scheme to WebKit. register_app_scheme keeps the AssetResolver on the heap for as
 * long as the scheme is registered, and each request is resolved by path into a SchemeAnswer,
 * which answer turns into a response read from a memory stream.
 */
#include "platform/gtk/uri_scheme.hpp"

#include <string>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/navigation_policy.hpp"

namespace harvio::platform::gtk {

namespace {

// The bytes live in the GBytes that the stream holds, for as long as WebKit reads them.
GBytes* bytes_of(std::string&& text) {
  auto* owned = new std::string(std::move(text));
  return g_bytes_new_with_free_func(
      owned->data(), owned->size(), [](gpointer data) { delete static_cast<std::string*>(data); },
      owned);
}

// Only 200 and 404 have their own phrase; any other status, e.g. 403, is labelled Internal Server
// Error.
const char* reason_phrase(int status) {
  switch (status) {
    case 200:
      return "OK";
    case 404:
      return "Not Found";
    default:
      return "Internal Server Error";
  }
}

void answer(WebKitURISchemeRequest* request, SchemeAnswer reply) {
  // The size is read before reply.bytes is moved into the GBytes.
  const auto size = static_cast<gint64>(reply.bytes.size());
  GBytes* bytes = bytes_of(std::move(reply.bytes));
  GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  // The stream holds its own reference to the bytes.
  g_bytes_unref(bytes);
  GObjectPtr<WebKitURISchemeResponse> response(webkit_uri_scheme_response_new(stream.get(), size));
  webkit_uri_scheme_response_set_status(response.get(), static_cast<guint>(reply.status),
                                        reason_phrase(reply.status));
  webkit_uri_scheme_response_set_content_type(response.get(), reply.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

void on_request(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto& assets = *static_cast<AssetResolver*>(user_data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A URI outside the app origin, or one without a path, is resolved as the empty path, whatever
  // the resolver answers for it.
  if (!is_app_page(uri) || path == nullptr) {
    answer(request, assets(""));
    return;
  }
  answer(request, assets(path));
}

}  // namespace

void register_app_scheme(WebKitWebContext* context, AssetResolver assets) {
  // Deleted by the destroy notify when WebKit drops the scheme handler.
  auto* owned = new AssetResolver(std::move(assets));
  webkit_web_context_register_uri_scheme(context, kAppScheme, on_request, owned, [](gpointer data) {
    delete static_cast<AssetResolver*>(data);
  });
}

}  // namespace harvio::platform::gtk
