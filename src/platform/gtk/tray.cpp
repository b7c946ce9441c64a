/*
 * Exports a StatusNotifierItem tray icon and a dbusmenu menu on a D-Bus connection. Tray::create
 * fills a heap State, registers the item object described by kItemXml with on_method and
 * on_get_property, builds the menu and then asks to own a per-process bus name. Once the name is
 * acquired, the watcher name is watched and the item is registered each time a watcher appears.
 * Every callback receives the State pointer, so State must keep one address while the bus can call
 * in; the unique_ptr keeps it there, and its destructor undoes the watch, the name and the object.
 */
#include "platform/gtk/tray.hpp"

#include <fmt/format.h>
#include <libdbusmenu-glib/dbusmenu-glib.h>
#include <unistd.h>

#include <vector>

#include "platform/gtk/gobject_ptr.hpp"
#include "platform/gtk/main_loop.hpp"

namespace harvio::platform::gtk {

namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kItemInterface = "org.kde.StatusNotifierItem";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";
constexpr const char* kWatcherPath = "/StatusNotifierWatcher";

constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

// Activations carry no press, so each is reported as a release of the given button.
TrayIconEvent click_of(MouseButton button) {
  return {TrayIconEvent::Kind::click, button, MouseButtonState::up};
}

}  // namespace

// Reorders each RGBA quad to A,R,G,B: bytes 10 20 30 40 become 40 10 20 30. A trailing partial
// pixel is dropped, because the loop needs i + 3 < size.
std::string argb_pixels(const Icon& icon) {
  std::string pixels;
  pixels.reserve(icon.rgba.size());
  for (std::size_t i = 0; i + 3 < icon.rgba.size(); i += 4) {
    pixels += static_cast<char>(icon.rgba[i + 3]);
    pixels += static_cast<char>(icon.rgba[i]);
    pixels += static_cast<char>(icon.rgba[i + 1]);
    pixels += static_cast<char>(icon.rgba[i + 2]);
  }
  return pixels;
}

// Shared by every callback through its address. bus holds the reference taken in create, and the
// ids stay zero until registered, so the destructor undoes only the steps that succeeded.
struct Tray::State {
  GDBusConnection* bus = nullptr;
  TrayOptions options;
  Application* application = nullptr;
  std::string bus_name;
  std::string argb;
  guint object_id = 0;
  guint owner_id = 0;
  guint watch_id = 0;
  GObjectPtr<DbusmenuServer> menu_server;
  std::vector<std::string> item_ids;  // dbusmenu's integer id N is item_ids[N - 1]

  ~State() {
    if (watch_id != 0) {
      g_bus_unwatch_name(watch_id);
    }
    if (owner_id != 0) {
      g_bus_unown_name(owner_id);
    }
    if (object_id != 0) {
      g_dbus_connection_unregister_object(bus, object_id);
    }
    g_object_unref(bus);
  }

  // Icon events are dropped when no on_icon callback was given.
  void icon_event(const TrayIconEvent& event) {
    if (options.on_icon) {
      options.on_icon(*application, event);
    }
  }
};

namespace {

GVariant* icon_pixmap(const Tray::State& state);

void on_method(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
               GVariant*, GDBusMethodInvocation* invocation, gpointer data) {
  auto& state = *static_cast<Tray::State*>(data);
  // Every method gets an empty reply at once, before any callback runs; Scroll is answered and
  // otherwise does nothing.
  g_dbus_method_invocation_return_value(invocation, nullptr);
  const std::string_view name = method;
  // Activate, SecondaryActivate and ContextMenu become left, middle and right clicks.
  if (name == "Activate") {
    state.icon_event(click_of(MouseButton::left));
  } else if (name == "SecondaryActivate") {
    state.icon_event(click_of(MouseButton::middle));
  } else if (name == "ContextMenu") {
    state.icon_event(click_of(MouseButton::right));
  }
}

GVariant* on_get_property(GDBusConnection*, const gchar*, const gchar*, const gchar*,
                          const gchar* property, GError** error, gpointer data) {
  const auto& state = *static_cast<Tray::State*>(data);
  const std::string_view name = property;
  // Fixed answers except IconPixmap; Title and IconName are empty, leaving IconPixmap as the only
  // image.
  if (name == "Category") {
    return g_variant_new_string("ApplicationStatus");
  }
  if (name == "Id") {
    return g_variant_new_string("harvio");
  }
  if (name == "Title" || name == "IconName") {
    return g_variant_new_string("");
  }
  if (name == "Status") {
    return g_variant_new_string("Active");
  }
  if (name == "WindowId") {
    return g_variant_new_int32(0);
  }
  if (name == "IconPixmap") {
    return icon_pixmap(state);
  }
  if (name == "ItemIsMenu") {
    return g_variant_new_boolean(FALSE);
  }
  if (name == "Menu") {
    // Points the host to the dbusmenu server that build_menu exports at the same path.
    return g_variant_new_object_path(kMenuPath);
  }
  g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "No property %s", property);
  return nullptr;
}

// An a(iiay) array with a single (width, height, bytes) entry, using pixels converted once in
// create; a 16x16 RGBA icon gives 1024 bytes.
GVariant* icon_pixmap(const Tray::State& state) {
  GVariantBuilder pixmaps;
  g_variant_builder_init(&pixmaps, G_VARIANT_TYPE("a(iiay)"));
  auto* bytes =
      g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, state.argb.data(), state.argb.size(), 1);
  g_variant_builder_add(&pixmaps, "(ii@ay)", state.options.icon.width, state.options.icon.height,
                        bytes);
  return g_variant_builder_end(&pixmaps);
}

// Runs each time the watcher name gains an owner, so a restarted watcher learns of the item again;
// the call is fire-and-forget with the default timeout.
void on_watcher_appeared(GDBusConnection* bus, const gchar*, const gchar*, gpointer data) {
  const auto& state = *static_cast<Tray::State*>(data);
  g_dbus_connection_call(bus, kWatcherName, kWatcherPath, kWatcherName,
                         "RegisterStatusNotifierItem", g_variant_new("(s)", state.bus_name.c_str()),
                         nullptr, G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr, nullptr);
}

// The name can be acquired again after being lost; checking watch_id keeps the watch from being
// set up twice.
void on_name_acquired(GDBusConnection* bus, const gchar*, gpointer data) {
  auto& state = *static_cast<Tray::State*>(data);
  if (state.watch_id == 0) {
    state.watch_id =
        g_bus_watch_name_on_connection(bus, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
                                       on_watcher_appeared, nullptr, data, nullptr);
  }
}

// Entry ids start at 1 (0 is the root), so id 3 is item_ids[2]; out-of-range ids and a missing
// on_menu are ignored.
void on_item_activated(DbusmenuMenuitem* item, guint, gpointer data) {
  auto& state = *static_cast<Tray::State*>(data);
  const auto id = dbusmenu_menuitem_get_id(item);
  if (id < 1 || static_cast<std::size_t>(id) > state.item_ids.size() || !state.options.on_menu) {
    return;
  }
  // Run after dbusmenu has answered the host's Event call: "quit" ends the process.
  post_to_main([&state, item_id = state.item_ids[static_cast<std::size_t>(id) - 1]] {
    state.options.on_menu(*state.application, item_id);
  });
}

// Entry N gets id N, counted after push_back, so the first entry is 1 and maps back through
// item_ids[N - 1]. The root holds each child after the local reference is dropped, and the server
// takes the root before the local root reference ends.
void build_menu(Tray::State& state) {
  GObjectPtr<DbusmenuMenuitem> root(dbusmenu_menuitem_new_with_id(0));
  for (const auto& entry : state.options.menu) {
    state.item_ids.push_back(entry.id);
    auto* item = dbusmenu_menuitem_new_with_id(static_cast<gint>(state.item_ids.size()));
    dbusmenu_menuitem_property_set(item, DBUSMENU_MENUITEM_PROP_LABEL, entry.label.c_str());
    dbusmenu_menuitem_property_set_bool(item, DBUSMENU_MENUITEM_PROP_ENABLED, entry.enabled);
    g_signal_connect(item, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_item_activated),
                     &state);
    dbusmenu_menuitem_child_append(root.get(), item);
    g_object_unref(item);
  }
  state.menu_server.reset(dbusmenu_server_new(kMenuPath));
  dbusmenu_server_set_root(state.menu_server.get(), root.get());
}

}  // namespace

Tray::Tray(std::unique_ptr<State> state) : state_(std::move(state)) {}

Tray::~Tray() = default;

Result<std::unique_ptr<Tray>> Tray::create(GDBusConnection* bus, TrayOptions options,
                                           Application& application) {
  // Pixels are converted before options is moved, while options.icon still holds them.
  auto state = std::make_unique<State>();
  state->bus = G_DBUS_CONNECTION(g_object_ref(bus));
  state->application = &application;
  state->argb = argb_pixels(options.icon);
  state->options = std::move(options);
  // For pid 4242 the name is org.kde.StatusNotifierItem-4242-1.
  state->bus_name = fmt::format("org.kde.StatusNotifierItem-{}-1", getpid());

  GError* raw_error = nullptr;
  GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, &raw_error);
  // On failure the State destructor still releases the bus reference; no ids are set yet.
  if (node == nullptr) {
    GErrorPtr error(raw_error);
    return fail(error->message);
  }
  // No set_property handler: every property in kItemXml is read-only.
  static const GDBusInterfaceVTable vtable{on_method, on_get_property, nullptr, {}};
  state->object_id = g_dbus_connection_register_object(
      bus, kItemPath, g_dbus_node_info_lookup_interface(node, kItemInterface), &vtable, state.get(),
      nullptr, &raw_error);
  g_dbus_node_info_unref(node);
  // A failed registration leaves object_id zero, so the destructor skips unregistering.
  if (state->object_id == 0) {
    GErrorPtr error(raw_error);
    return fail(error->message);
  }
  build_menu(*state);
  // The name is owned last, so the item and the menu exist before on_name_acquired can register
  // them with a watcher.
  state->owner_id =
      g_bus_own_name_on_connection(bus, state->bus_name.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
                                   on_name_acquired, nullptr, state.get(), nullptr);
  return std::unique_ptr<Tray>(new Tray(std::move(state)));
}

}  // namespace harvio::platform::gtk
