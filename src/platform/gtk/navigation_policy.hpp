#pragma once

#include <string_view>

namespace harvio::platform::gtk {

// The only address prefix the main view shows.
inline constexpr std::string_view kAppOrigin = "harvio://app/";

enum class NavigationKind {
  same_view,   // a link, a form, a script, a file dropped on the window
  new_window,  // a link or script that asks for a new window
};

enum class NavigationVerdict {
  allow,              // our own page
  open_with_default,  // refused here, handed to the desktop's default handler
  refuse,
};

// The main view shows only harvio://app/ addresses. A new-window link to an
// http or https address and any mailto: link go to the default handler;
// everything else (file:// from a drop, other schemes, foreign sites) is refused.
NavigationVerdict decide_navigation(std::string_view uri, NavigationKind kind);

// Whether a view showing `uri` may use the invoke bridge.
bool is_app_page(std::string_view uri);

}  // namespace harvio::platform::gtk
