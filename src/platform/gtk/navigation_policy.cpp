/*
 * Decides what the main view does with an address: app-origin addresses load in place, and the
 * rest are matched on their scheme to be handed to the default handler or refused.
 */
#include "platform/gtk/navigation_policy.hpp"

#include <string>

#include "support/ascii.hpp"

namespace harvio::platform::gtk {

namespace {

// The text before the first colon, passed through lower_case; no colon gives an empty scheme,
// which matches none of the checked schemes.
std::string lower_scheme(std::string_view uri) {
  const auto colon = uri.find(':');
  if (colon == std::string_view::npos) {
    return {};
  }
  return lower_case(uri.substr(0, colon));
}

}  // namespace

bool is_app_page(std::string_view uri) {
  return uri.starts_with(kAppOrigin);
}

NavigationVerdict decide_navigation(std::string_view uri, NavigationKind kind) {
  if (kind == NavigationKind::same_view && is_app_page(uri)) {
    return NavigationVerdict::allow;
  }
  const auto scheme = lower_scheme(uri);
  if (scheme == "mailto") {
    return NavigationVerdict::open_with_default;
  }
  if (kind == NavigationKind::new_window && (scheme == "http" || scheme == "https")) {
    return NavigationVerdict::open_with_default;
  }
  return NavigationVerdict::refuse;
}

}  // namespace harvio::platform::gtk
