#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "support/result.hpp"

namespace harvio::platform {

// What the caller hands to the default handler.
enum class OpenKind {
  path,         // a file-system path; made absolute, then opened as a file:// URI
  web_address,  // an address such as https://...; opened as it stands
};

// A path that names nothing that could be opened.
inline constexpr std::string_view kNotOnDisk = "Directory or file does not exist on disk";
// A web address that the handler would get cut short.
inline constexpr std::string_view kAddressWithNul = "The address holds a NUL character";

// Opens `target` with the desktop's default handler through GIO and returns
// without waiting for the handler. No shell is involved and the target never
// reaches a command line. The failure text is GIO's own message, or, for a
// target holding a NUL (which every system call would read as its end, so
// that something else than the target would open), kNotOnDisk for a path and
// kAddressWithNul for a web address. Any thread.
Status open_in_shell(std::string_view target, OpenKind kind);

// Answers the folder picker: the chosen folder, or none for a cancel, a choice
// without a file-system path, or any failure of the dialog.
using FolderPicked = std::function<void(std::optional<std::string> folder)>;

// The desktop as the back end sees it. The window host opens with GIO and
// picks with GtkFileChooserNative; the test host prints what it would open
// and answers the picker from its --pick-folder flag.
class Desktop {
 public:
  virtual ~Desktop() = default;

  // Opens a path or web address with the default handler. Any thread
  // (connect_zoom calls it from a task).
  virtual Status open(std::string_view target, OpenKind kind) = 0;

  // Shows a folder picker modal to window "main". Called on the main thread
  // only. `done` runs exactly once, on the main thread; it may run before
  // pick_folder returns (the test host answers at once).
  virtual void pick_folder(FolderPicked done) = 0;
};

}  // namespace harvio::platform
