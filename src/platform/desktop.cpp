/*
 * Opens a path or web address with the desktop's default handler through GIO. open_in_shell first
 * rejects a target holding a NUL. It then turns a path into a file URI through path_to_uri and
 * launches the URI. It returns GIO's message on failure.
 */
#include "platform/desktop.hpp"

#include <gio/gio.h>

#include <filesystem>
#include <memory>
#include <system_error>

namespace harvio::platform {

namespace {

struct GErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
struct GCharFree {
  void operator()(gchar* s) const { g_free(s); }
};

Result<std::string> path_to_uri(std::string_view target) {
  std::error_code ec;
  // A relative target is joined to the current directory, e.g. foo in /home/u becomes /home/u/foo;
  // the target need not exist.
  auto absolute = std::filesystem::absolute(std::filesystem::path(target), ec);
  if (ec)
    return fail(ec.message() + " (os error " + std::to_string(ec.value()) + ")");
  GError* raw = nullptr;
  std::unique_ptr<gchar, GCharFree> uri(g_filename_to_uri(absolute.c_str(), nullptr, &raw));
  // The error is taken into ownership whether or not it was set, so it is freed on every return.
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (!uri)
    return fail(error ? error->message : "cannot make a file address");
  return std::string(uri.get());
}

}  // namespace

Status open_in_shell(std::string_view target, OpenKind kind) {
  if (target.find('\0') != std::string_view::npos)
    return fail(std::string(kind == OpenKind::path ? kNotOnDisk : kAddressWithNul));
  // A web address goes to GIO exactly as given.
  std::string uri(target);
  if (kind == OpenKind::path) {
    auto made = path_to_uri(target);
    if (!made)
      return fail(made.error());
    uri = std::move(*made);
  }
  GError* raw = nullptr;
  const gboolean ok = g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &raw);
  std::unique_ptr<GError, GErrorFree> error(raw);
  if (!ok)
    return fail(error ? error->message : "cannot open " + uri);
  return {};
}

}  // namespace harvio::platform
