#pragma once

#include <webkit2/webkit2.h>

#include "platform/gtk/host.hpp"

namespace harvio::platform::gtk {

inline constexpr const char* kAppScheme = "harvio";

// Serves harvio://app/PATH from `assets` in `context`. A request for another
// host than "app" gets the resolver's answer for a path that is in no table.
// The resolver lives as long as the context. Main thread only.
void register_app_scheme(WebKitWebContext* context, AssetResolver assets);

}  // namespace harvio::platform::gtk
