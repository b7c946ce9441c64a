#!/usr/bin/python3
"""The real program under Xvfb on a private session bus.

Run inside dbus-run-session (scripts/test-shell.sh does). The test plays the
desktop's tray host by owning org.kde.StatusNotifierWatcher, drives the window
through X11 and reads the page's pixels from screenshots, which it keeps in
the artefacts folder. Every case uses fresh HOME and XDG folders.

    shell_test.py --program build/dev/harvio --artifacts build/dev/shell-artifacts
"""
import argparse
import ctypes
import http.server
import json
import os
import shutil
import sqlite3
import subprocess
import sys
import tempfile
import threading
import time
import traceback

import gi

gi.require_version("Atspi", "2.0")
gi.require_version("Gio", "2.0")
from cryptography.hazmat.primitives.ciphers.aead import AESGCM  # noqa: E402
from gi.repository import Atspi, Gio, GLib  # noqa: E402

DARK_BACKGROUND = (0x08, 0x09, 0x0D)
WINDOW_SIZE = (1100, 760)
SCREEN = (1280, 900)

WATCHER_XML = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg name="service" type="s"/></signal>
  </interface>
</node>"""

NOTIFICATIONS_XML = """<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg name="app_name" type="s" direction="in"/>
      <arg name="replaces_id" type="u" direction="in"/>
      <arg name="app_icon" type="s" direction="in"/>
      <arg name="summary" type="s" direction="in"/>
      <arg name="body" type="s" direction="in"/>
      <arg name="actions" type="as" direction="in"/>
      <arg name="hints" type="a{sv}" direction="in"/>
      <arg name="expire_timeout" type="i" direction="in"/>
      <arg name="id" type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg name="id" type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg name="name" type="s" direction="out"/>
      <arg name="vendor" type="s" direction="out"/>
      <arg name="version" type="s" direction="out"/>
      <arg name="spec_version" type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg name="id" type="u"/><arg name="reason" type="u"/></signal>
    <signal name="ActionInvoked"><arg name="id" type="u"/><arg name="action_key" type="s"/></signal>
  </interface>
</node>"""


def pump(seconds=0.0, until=None, step=0.05):
    """Runs the GLib main context for up to `seconds`, or until `until()` holds."""
    context = GLib.MainContext.default()
    deadline = time.monotonic() + seconds
    while True:
        while context.pending():
            context.iteration(False)
        if until is not None and until():
            return True
        if time.monotonic() >= deadline:
            return until is None
        time.sleep(step)


class TrayHost:
    """Owns org.kde.StatusNotifierWatcher and records the items that register."""

    def __init__(self, bus):
        self.bus = bus
        self.items = []
        self.owned = False
        self.closed = False
        node = Gio.DBusNodeInfo.new_for_xml(WATCHER_XML)
        self.object_id = bus.register_object(
            "/StatusNotifierWatcher", node.interfaces[0], self._on_call, self._on_property, None)
        self.owner_id = Gio.bus_own_name_on_connection(
            bus, "org.kde.StatusNotifierWatcher", Gio.BusNameOwnerFlags.NONE,
            self._on_acquired, None)
        if not pump(5, lambda: self.owned):
            raise AssertionError("the test could not own org.kde.StatusNotifierWatcher")

    def _on_acquired(self, *_):
        self.owned = True

    def _on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "RegisterStatusNotifierItem":
            self.items.append((sender, params.unpack()[0]))
        invocation.return_value(None)

    def _on_property(self, connection, sender, path, interface, name):
        if name == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [item for _, item in self.items])
        if name == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        return GLib.Variant("i", 0)

    def close(self):
        if self.closed:
            return
        self.closed = True
        Gio.bus_unown_name(self.owner_id)
        self.bus.unregister_object(self.object_id)
        pump(0.2)

    def item_properties(self, service):
        reply = self.bus.call_sync(service, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                   "GetAll", GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)),
                                   None, Gio.DBusCallFlags.NONE, 5000, None)
        return reply.unpack()[0]

    def call_item(self, service, method):
        self.bus.call_sync(service, "/StatusNotifierItem", "org.kde.StatusNotifierItem", method,
                           GLib.Variant("(ii)", (0, 0)), None, Gio.DBusCallFlags.NONE, 5000, None)

    def menu_entries(self, service, menu_path):
        reply = self.bus.call_sync(service, menu_path, "com.canonical.dbusmenu", "GetLayout",
                                   GLib.Variant("(iias)", (0, -1, [])), None,
                                   Gio.DBusCallFlags.NONE, 5000, None)
        _, (_, _, children) = reply.unpack()
        return [(child[0], child[1].get("label")) for child in children]

    def click_menu(self, service, menu_path, item_id):
        self.bus.call_sync(service, menu_path, "com.canonical.dbusmenu", "Event",
                           GLib.Variant("(isvu)", (item_id, "clicked", GLib.Variant("i", 0), 0)),
                           None, Gio.DBusCallFlags.NONE, 5000, None)


class NotificationServer:
    """Owns org.freedesktop.Notifications and records each Notify call as (summary, body).

    It answers from a thread of its own with its own bus connection: the program
    asks for the server's capabilities on its main thread, which may come while
    the test waits for the program's accessibility tree."""

    def __init__(self):
        self.shown = []
        self.owned = threading.Event()
        self.context = GLib.MainContext()
        self.loop = GLib.MainLoop(self.context)
        self.thread = threading.Thread(target=self._serve, daemon=True)
        self.thread.start()
        if not self.owned.wait(5):
            raise AssertionError("the test could not own org.freedesktop.Notifications")

    def _serve(self):
        self.context.push_thread_default()
        address = Gio.dbus_address_get_for_bus_sync(Gio.BusType.SESSION, None)
        flags = (Gio.DBusConnectionFlags.AUTHENTICATION_CLIENT
                 | Gio.DBusConnectionFlags.MESSAGE_BUS_CONNECTION)
        bus = Gio.DBusConnection.new_for_address_sync(address, flags, None, None)
        node = Gio.DBusNodeInfo.new_for_xml(NOTIFICATIONS_XML)
        bus.register_object("/org/freedesktop/Notifications", node.interfaces[0], self._on_call,
                            None, None)
        Gio.bus_own_name_on_connection(bus, "org.freedesktop.Notifications",
                                       Gio.BusNameOwnerFlags.NONE,
                                       lambda *_: self.owned.set(), None)
        self.loop.run()
        bus.close_sync(None)
        self.context.pop_thread_default()

    def _on_call(self, connection, sender, path, interface, method, params, invocation):
        if method == "Notify":
            _, _, _, summary, body, _, _, _ = params.unpack()
            self.shown.append((summary, body))
            invocation.return_value(GLib.Variant("(u)", (len(self.shown),)))
        elif method == "GetCapabilities":
            invocation.return_value(GLib.Variant("(as)", (["body"],)))
        elif method == "GetServerInformation":
            invocation.return_value(GLib.Variant("(ssss)", ("shell-test", "harvio", "1", "1.2")))
        else:
            invocation.return_value(None)

    def close(self):
        self.context.invoke_full(GLib.PRIORITY_DEFAULT, self.loop.quit)
        self.thread.join(5)


class X11:
    """Just enough Xlib to ask a window to close as a window manager would."""

    class ClientMessage(ctypes.Structure):
        _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong),
                    ("send_event", ctypes.c_int), ("display", ctypes.c_void_p),
                    ("window", ctypes.c_ulong), ("message_type", ctypes.c_ulong),
                    ("format", ctypes.c_int), ("data", ctypes.c_long * 5)]

    class Event(ctypes.Union):
        pass

    Event._fields_ = [("xclient", ClientMessage), ("pad", ctypes.c_long * 24)]

    def __init__(self):
        lib = ctypes.cdll.LoadLibrary("libX11.so.6")
        lib.XOpenDisplay.restype = ctypes.c_void_p
        lib.XOpenDisplay.argtypes = [ctypes.c_char_p]
        lib.XInternAtom.restype = ctypes.c_ulong
        lib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        lib.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                   ctypes.c_void_p]
        lib.XFlush.argtypes = [ctypes.c_void_p]
        lib.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.lib = lib

    def request_close(self, window):
        display = self.lib.XOpenDisplay(None)
        event = X11.Event()
        event.xclient.type = 33  # ClientMessage
        event.xclient.window = window
        event.xclient.message_type = self.lib.XInternAtom(display, b"WM_PROTOCOLS", 0)
        event.xclient.format = 32
        event.xclient.data[0] = self.lib.XInternAtom(display, b"WM_DELETE_WINDOW", 0)
        event.xclient.data[1] = 0
        self.lib.XSendEvent(display, window, 0, 0, ctypes.byref(event))
        self.lib.XFlush(display)
        self.lib.XCloseDisplay(display)


def visible_windows(title):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", f"^{title}$"],
                           capture_output=True, text=True)
    return [int(line) for line in found.stdout.split()]


def window_class(window):
    """WM_CLASS as (instance, class)."""
    found = subprocess.run(["xprop", "-id", str(window), "WM_CLASS"], capture_output=True,
                           text=True).stdout
    return tuple(part.strip().strip('"') for part in found.split("=", 1)[1].split(","))


def menu_entry_path():
    return os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "assets",
                        "harvio.desktop")


def menu_entry():
    with open(menu_entry_path()) as entry:
        return dict(line.strip().split("=", 1) for line in entry if "=" in line)


def map_state(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    for line in info.splitlines():
        if "Map State:" in line:
            return line.split(":", 1)[1].strip()
    return "gone"


def window_size(window):
    info = subprocess.run(["xwininfo", "-id", str(window)], capture_output=True, text=True).stdout
    values = {}
    for line in info.splitlines():
        key, _, value = line.strip().partition(":")
        values[key] = value.strip()
    return int(values.get("Width", 0)), int(values.get("Height", 0))


def screenshot_pixels(path):
    subprocess.run(["import", "-window", "root", path], check=True, capture_output=True)
    raw = subprocess.run(["/usr/bin/convert", path, "-depth", "8", "rgb:-"], check=True,
                         capture_output=True).stdout
    return raw


def count_colour(raw, colour):
    target = bytes(colour)
    return sum(1 for i in range(0, len(raw), 3) if raw[i:i + 3] == target)


def distinct_colours(raw, limit=400):
    seen = set()
    for i in range(0, min(len(raw), SCREEN[0] * WINDOW_SIZE[1] * 3), 3 * 7):
        seen.add(raw[i:i + 3])
        if len(seen) >= limit:
            break
    return len(seen)


def relative_luminance(pixel):
    def linear(channel):
        value = channel / 255
        return value / 12.92 if value <= 0.04045 else ((value + 0.055) / 1.055) ** 2.4

    red, green, blue = (linear(channel) for channel in pixel)
    return 0.2126 * red + 0.7152 * green + 0.0722 * blue


def drawn_contrast(raw, left, top, width, height):
    """The contrast of the area's most common colour (its background) with the
    pixel farthest from it in luminance (the darkest or lightest of its text)."""
    counts = {}
    for y in range(top, top + height):
        row = (y * SCREEN[0] + left) * 3
        for x in range(width):
            pixel = raw[row + 3 * x:row + 3 * x + 3]
            counts[pixel] = counts.get(pixel, 0) + 1
    background = relative_luminance(max(counts, key=counts.get))
    farthest = max((relative_luminance(pixel) for pixel in counts),
                   key=lambda luminance: abs(luminance - background))
    lighter, darker = max(background, farthest), min(background, farthest)
    return (lighter + 0.05) / (darker + 0.05)


class Program:
    """One start of the real program with its own folders."""

    def __init__(self, binary, home, extra_env=None, drop_env=(), args=()):
        env = dict(os.environ)
        env.update({
            "HOME": os.path.join(home, "home"),
            "XDG_DATA_HOME": os.path.join(home, "data"),
            "XDG_CONFIG_HOME": os.path.join(home, "config"),
            "XDG_CACHE_HOME": os.path.join(home, "cache"),
            "NO_AT_BRIDGE": "1",
            "GTK_A11Y": "none",
        })
        env.update(extra_env or {})
        for name in drop_env:
            env.pop(name, None)
        started = time.monotonic_ns()
        self.stderr_path = os.path.join(home, f"stderr-{started}.txt")
        self.stderr = open(self.stderr_path, "w")
        self.stdout_path = os.path.join(home, f"stdout-{started}.txt")
        self.stdout = open(self.stdout_path, "w")
        self.process = subprocess.Popen([binary, *args], env=env, stdout=self.stdout,
                                        stderr=self.stderr)

    @property
    def pid(self):
        return self.process.pid

    def wait(self, seconds):
        try:
            return self.process.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            return None

    def error_text(self):
        self.stderr.flush()
        with open(self.stderr_path) as stream:
            return stream.read()

    def output_lines(self):
        self.stdout.flush()
        with open(self.stdout_path) as stream:
            return stream.read().splitlines()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.close()
        self.stdout.close()


class Suite:
    def __init__(self, binary, artifacts, page_probe):
        self.binary = binary
        self.page_probe = page_probe
        self.artifacts = artifacts
        self.bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        self.x11 = X11()
        self.passed = 0
        self.failed = 0
        self.programs = []
        self.folders = []

    def folder(self):
        path = tempfile.mkdtemp(prefix="harvio-shell-")
        for sub in ("home", "data", "config", "cache"):
            os.makedirs(os.path.join(path, sub))
        self.folders.append(path)
        return path

    def start(self, home, binary=None, **kwargs):
        program = Program(binary or self.binary, home, **kwargs)
        self.programs.append(program)
        return program

    def cleanup(self):
        for program in self.programs:
            program.stop()
        self.programs = []
        for path in self.folders:
            shutil.rmtree(path, ignore_errors=True)
        self.folders = []

    def run(self, name, case):
        host = None
        try:
            host = TrayHost(self.bus) if getattr(case, "needs_host", True) else None
            case(self, host)
            self.passed += 1
            print(f"ok - {name}", flush=True)
        except Exception as error:  # noqa: BLE001 - a failing case must not stop the others
            self.failed += 1
            print(f"FAIL - {name}: {error}", flush=True)
            traceback.print_exc()
        finally:
            if host is not None:
                host.close()
            self.cleanup()

    # helpers shared by the cases

    def wait_for_item(self, host, count=1, seconds=30):
        if not pump(seconds, lambda: len(host.items) >= count):
            raise AssertionError(f"{len(host.items)} tray items registered, expected {count}")
        return host.items[count - 1][1]

    def wait_for_window(self, seconds=30):
        windows = []

        def shown():
            windows[:] = visible_windows("Harvio")
            return bool(windows)

        if not pump(seconds, shown):
            raise AssertionError("window \"Harvio\" did not appear")
        return windows[0]

    def wait_for_page(self, name, check, seconds=45):
        path = os.path.join(self.artifacts, f"{name}.png")
        last = b""

        def rendered():
            nonlocal last
            last = screenshot_pixels(path)
            return check(last)

        if not pump(seconds, rendered, step=0.5):
            raise AssertionError(f"the page did not show as expected (see {path})")
        return last

    def quit_from_menu(self, host, program, service):
        properties = host.item_properties(service)
        entries = host.menu_entries(service, properties["Menu"])
        quit_id = next(item_id for item_id, label in entries if label == "Quit Harvio")
        started = time.monotonic()
        host.click_menu(service, properties["Menu"], quit_id)
        code = program.wait(2)
        elapsed = time.monotonic() - started
        if code != 0:
            raise AssertionError(f"quit ended the program with {code} after {elapsed:.1f} s")


def dark_page(raw):
    return count_colour(raw, DARK_BACKGROUND) > 100_000


def rendered_page(raw):
    return distinct_colours(raw) > 20


class SlowFileServer:
    """Serves one large file on 127.0.0.1 slowly enough that its download is still running."""

    def __init__(self, size=64 * 1024 * 1024, chunk=16 * 1024, pause=0.05):
        served = self.served = []

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 - the name http.server calls
                self.send_response(200)
                self.send_header("Content-Type", "video/mp4")
                self.send_header("Content-Length", str(size))
                self.end_headers()
                sent = 0
                try:
                    while sent < size:
                        self.wfile.write(b"\0" * chunk)
                        sent += chunk
                        served.append(sent)
                        time.sleep(pause)
                except OSError:
                    pass

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.server.daemon_threads = True
        self.url = f"http://127.0.0.1:{self.server.server_address[1]}/recording.mp4"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


def data_folder(home):
    return os.path.join(home, "data", "harvio_data")


def encrypt(home, text):
    """Encrypts as the program does, under its key file (made here when it is missing)."""
    path = os.path.join(data_folder(home), ".key")
    if not os.path.exists(path):
        descriptor = os.open(path, os.O_WRONLY | os.O_CREAT | os.O_EXCL, 0o600)
        os.write(descriptor, os.urandom(32))
        os.close(descriptor)
    with open(path, "rb") as key_file:
        key = key_file.read()
    nonce = os.urandom(12)
    return (nonce + AESGCM(key).encrypt(nonce, text.encode(), None)).hex()


def store_failed_download(home, url, folder):
    """A connected account and one failed recording whose file lives at `url`."""
    with sqlite3.connect(os.path.join(data_folder(home), "downloader.db")) as connection:
        connection.execute(
            "INSERT OR REPLACE INTO zoom_tokens (id, access_token, refresh_token, expires_at, scope) "
            "VALUES (1, ?, ?, ?, '')",
            (encrypt(home, "shell-access"), encrypt(home, "shell-refresh"), int(time.time()) + 86400))
        connection.execute("UPDATE settings SET download_folder = ?, auto_sync_interval = 'off'",
                           (folder,))
        connection.execute(
            "INSERT INTO recordings (id, meeting_id, meeting_name, host, start_time, duration, "
            "file_size, recording_type, download_status, download_progress, local_path, "
            "download_url) VALUES ('shell-file', '42', 'Shell meeting', 'host@example.com', "
            "'2026-01-05T10:00:00Z', 30, 67108864, 'shared_screen_with_speaker_view', 'failed', "
            "0, NULL, ?)", (url,))


def store_failed_download_without_tokens(home):
    """One failed recording and no account: its retry fails before any request."""
    with sqlite3.connect(os.path.join(data_folder(home), "downloader.db")) as connection:
        connection.execute("UPDATE settings SET auto_sync_interval = 'off'")
        connection.execute(
            "INSERT INTO recordings (id, meeting_id, meeting_name, host, start_time, duration, "
            "file_size, recording_type, download_status, download_progress, local_path, "
            "download_url) VALUES ('shell-file', '42', 'Shell meeting', 'host@example.com', "
            "'2026-01-05T10:00:00Z', 30, 1024, 'shared_screen_with_speaker_view', 'failed', "
            "0, NULL, 'http://127.0.0.1:9/recording.mp4')")


def download_status(home):
    with sqlite3.connect(os.path.join(data_folder(home), "downloader.db")) as connection:
        return connection.execute(
            "SELECT download_status FROM recordings WHERE id = 'shell-file'").fetchone()[0]


def find_all_in_page(pid, role, name=None):
    """The page's elements with this accessible role (and name, when given)."""
    found = []

    def search(node, depth=0):
        if node is None or depth > 40:
            return
        try:
            if node.get_role_name() == role and name in (None, node.get_name()):
                found.append(node)
                return
            for index in range(node.get_child_count()):
                search(node.get_child_at_index(index), depth + 1)
        except GLib.Error:
            return

    desktop = Atspi.get_desktop(0)
    for index in range(desktop.get_child_count()):
        application = desktop.get_child_at_index(index)
        if application is not None and application.get_process_id() == pid:
            search(application)
    return found


def find_in_page(pid, role, name):
    """The page's element with this accessible role and name, or None."""
    found = find_all_in_page(pid, role, name)
    return found[0] if found else None


def press_in_page(pid, name, seconds=20):
    """Presses the page's button `name` through the accessibility tree, as a user would."""
    def pressed():
        button = find_in_page(pid, "push button", name)
        if button is not None:
            button.do_action(0)
        return button is not None

    if not pump(seconds, pressed, step=0.5):
        raise AssertionError(f"the page shows no button {name!r}")


def entry_text(pid, name):
    entry = find_in_page(pid, "entry", name)
    if entry is None:
        return None
    return Atspi.Text.get_text(entry, 0, -1)


def new_visible_windows(before):
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "."],
                           capture_output=True, text=True)
    return [int(line) for line in found.stdout.split() if int(line) not in before]


def screen_extents(element):
    box = element.get_extents(Atspi.CoordType.SCREEN)
    return box.x, box.y, box.width, box.height


# Every select of the page, by the view that shows it.
SELECTS_BY_VIEW = [
    ("Recordings", ["Status", "Type"]),
    ("Settings", ["Auto Sync Schedule", "Sync History Limit"]),
    ("App Logs", ["Category", "Level"]),
]


def select_box(pid, name):
    """The select's box once it is scrolled into the window; None while it is not
    there, or while the page is too busy to answer the accessibility bus."""
    try:
        element = find_in_page(pid, "combo box", name)
        if element is None:
            return None
        element.scroll_to(Atspi.ScrollType.ANYWHERE)
        x, y, width, height = screen_extents(element)
    except GLib.Error:
        return None
    inside = width > 40 and 0 <= y and y + height <= WINDOW_SIZE[1]
    return (x, y, width, height) if inside else None


def select_contrasts(suite, pid, theme):
    """Opens each view and measures the drawn text area of each of its selects:
    its inner box without the border, the padding's edge and the arrow."""
    contrasts = {}
    for view, names in SELECTS_BY_VIEW:
        press_in_page(pid, view)
        for name in names:
            boxes = []
            for _ in range(2):  # the second box is the one after the scroll has settled
                assert pump(20, lambda: boxes.append(select_box(pid, name)) or boxes[-1], 0.5), \
                    f"{view} shows no select {name!r}"
                pump(1)
            x, y, width, height = boxes[-1]
            shot = f"selects-{theme}-{name.lower().replace(' ', '-')}.png"
            raw = screenshot_pixels(os.path.join(suite.artifacts, shot))
            contrasts[name] = drawn_contrast(raw, x + 4, y + 4, width - 32, height - 8)
    return contrasts


def store_catalogue(home, url, count=12):
    """Recordings of `count` meetings, the first with a long topic, a long host
    without a break, every file at `url`, and the account connected."""
    store_failed_download(home, url, os.path.join(home, "downloads"))
    with sqlite3.connect(os.path.join(data_folder(home), "downloader.db")) as connection:
        connection.execute("DELETE FROM recordings")
        for index in range(count):
            topic = ("Quarterly planning review with the regional sales leadership team"
                     if index == 0 else f"Team Meeting {index + 1}")
            connection.execute(
                "INSERT INTO recordings (id, meeting_id, meeting_name, host, start_time, duration, "
                "file_size, recording_type, download_status, download_progress, local_path, "
                "download_url) VALUES (?, ?, ?, ?, ?, 45, 734003200, "
                "'shared_screen_with_speaker_view', 'pending', 0, NULL, ?)",
                (f"shell-{index:02}", str(81000000000 + index), topic,
                 "recordings.administrator@example-university.edu",
                 f"2026-01-{28 - index:02}T10:00:00Z", url))


def column_heads(pid):
    """Each head of the recordings table: its name and its box on the screen."""
    return [(head.get_name(), screen_extents(head))
            for head in find_all_in_page(pid, "column header")]


def store_theme(home, theme):
    database = os.path.join(home, "data", "harvio_data", "downloader.db")
    with sqlite3.connect(database) as connection:
        connection.execute("UPDATE settings SET theme = ?", (theme,))


# The cases. Each gets the suite and a tray host (or None when it needs none).

def case_window_page_and_tray(suite, host):
    home = suite.folder()
    program = suite.start(home)
    service = suite.wait_for_item(host)
    window = suite.wait_for_window()
    assert window_size(window) == WINDOW_SIZE, window_size(window)
    assert window_class(window) == ("harvio", menu_entry().get("StartupWMClass")), \
        (window_class(window), menu_entry().get("StartupWMClass"))
    # The page starts light; the stored default theme "dark" arrives through get_settings.
    suite.wait_for_page("first-start", lambda raw: rendered_page(raw) and dark_page(raw))

    properties = host.item_properties(service)
    assert service == f"org.kde.StatusNotifierItem-{program.pid}-1", service
    assert properties["Title"] == "", properties["Title"]
    assert "ToolTip" not in properties
    assert properties["ItemIsMenu"] is False
    width, height, pixels = properties["IconPixmap"][0]
    assert (width, height, len(pixels)) == (32, 32, 4096), (width, height, len(pixels))
    assert any(pixels[i] == 255 for i in range(0, 4096, 4)), "the icon has opaque pixels"
    entries = host.menu_entries(service, properties["Menu"])
    assert [label for _, label in entries] == ["Open Dashboard", "Quit Harvio"], entries

    suite.x11.request_close(window)
    assert pump(5, lambda: map_state(window) == "IsUnMapped"), "closing did not hide the window"
    assert program.wait(1) is None, "closing the window ended the program"

    host.call_item(service, "SecondaryActivate")
    host.call_item(service, "ContextMenu")
    pump(1)
    assert map_state(window) == "IsUnMapped", "only a left click shows the window"
    host.call_item(service, "Activate")
    assert pump(5, lambda: map_state(window) == "IsViewable"), "Activate did not show the window"

    suite.x11.request_close(window)
    assert pump(5, lambda: map_state(window) == "IsUnMapped")
    show_id = next(item_id for item_id, label in entries if label == "Open Dashboard")
    host.click_menu(service, properties["Menu"], show_id)
    assert pump(5, lambda: map_state(window) == "IsViewable"), "Open Dashboard did not show it"
    suite.quit_from_menu(host, program, service)


# Posts to the host's message handler as the page's bridge does and answers
# what each reply is; then waits for the page's own start-up answers to show
# (the stored default theme, dark).
BRIDGE_REPLIES_SCRIPT = r"""
const bridge = window.webkit.messageHandlers.harvio
const replies = {}
for (const [name, message] of [
  ['get_settings', { cmd: 'get_settings', args: {} }],
  ['get_recordings', { cmd: 'get_recordings', args: {} }],
  ['unknown', { cmd: 'no_such_command', args: {} }],
  ['not_a_call', 42],
]) {
  const reply = await bridge.postMessage(message)
  replies[name] = { type: typeof reply, text: typeof reply === 'string' ? reply : JSON.stringify(reply) }
}
const end = performance.now() + 30000
while (!document.documentElement.classList.contains('dark') && performance.now() < end) {
  await new Promise((resolve) => setTimeout(resolve, 50))
}
return { replies, dark: document.documentElement.classList.contains('dark') }
"""

SETTINGS_FIELDS = ["client_id", "client_secret", "redirect_uri", "download_folder",
                   "auto_sync_interval", "parallel_downloads", "retry_attempts",
                   "file_naming_pattern", "theme", "sync_history_limit"]


def case_bridge_hands_the_envelope_as_text(suite, host):
    home = suite.folder()
    script = os.path.join(home, "bridge-replies.js")
    with open(script, "w") as out:
        out.write(BRIDGE_REPLIES_SCRIPT)
    program = suite.start(home, binary=suite.page_probe, args=[script])
    answers = []

    def answered():
        answers[:] = [line for line in program.output_lines() if line.startswith("probe")]
        return bool(answers)

    assert pump(60, answered), f"the page script did not answer; stderr {program.error_text()!r}"
    assert answers[0].startswith("probe "), answers[0]
    answer = json.loads(answers[0][len("probe "):])
    replies = answer["replies"]
    assert {name: r["type"] for name, r in replies.items()} == dict.fromkeys(replies, "string"), \
        replies
    settings = json.loads(replies["get_settings"]["text"])
    assert list(settings) == ["ok"] and list(settings["ok"]) == SETTINGS_FIELDS, settings
    assert settings["ok"]["theme"] == "dark", settings
    assert replies["get_recordings"]["text"] == '{"ok":[]}', replies["get_recordings"]
    assert replies["unknown"]["text"] == '{"err":"Command no_such_command not found"}', \
        replies["unknown"]
    assert replies["not_a_call"]["text"] == '{"err":"the message is not a command call"}', \
        replies["not_a_call"]
    assert answer["dark"] is True, "the page's own get_settings answer did not reach it"
    suite.wait_for_page("bridge-replies", lambda raw: rendered_page(raw) and dark_page(raw))


def case_stored_light_theme(suite, host):
    home = suite.folder()
    first = suite.start(home)
    service = suite.wait_for_item(host)
    suite.wait_for_window()
    suite.wait_for_page("default-dark-theme", dark_page)
    suite.quit_from_menu(host, first, service)
    store_theme(home, "light")

    second = suite.start(home)
    service = suite.wait_for_item(host, count=2)
    suite.wait_for_window()
    suite.wait_for_page("stored-light-theme", lambda raw: rendered_page(raw) and not dark_page(raw))
    pump(2)
    raw = suite.wait_for_page("stored-light-theme-later", rendered_page)
    assert not dark_page(raw), "the stored theme light was not kept"
    suite.quit_from_menu(host, second, service)


def case_selects_follow_the_theme(suite, host):
    home = suite.folder()
    accessible = {"NO_AT_BRIDGE": "0"}
    low = []
    for count, theme in enumerate(("dark", "light"), start=1):
        if theme == "light":
            store_theme(home, theme)
        program = suite.start(home, extra_env=accessible, drop_env=("GTK_A11Y",))
        service = suite.wait_for_item(host, count=count)
        suite.wait_for_window()
        suite.wait_for_page(f"selects-{theme}", lambda raw: rendered_page(raw) and (
            dark_page(raw) == (theme == "dark")))
        contrasts = select_contrasts(suite, program.pid, theme)
        print(f"# {theme}: " + ", ".join(f"{name} {value:.2f}" for name, value in contrasts.items()))
        low += [f"{name} {value:.2f} in {theme}" for name, value in contrasts.items() if value < 3]
        suite.quit_from_menu(host, program, service)
    assert not low, "selects drawn with too little contrast: " + ", ".join(low)


def case_page_notifications_reach_the_desktop(suite, host):
    home = suite.folder()
    first = suite.start(home)
    service = suite.wait_for_item(host)
    suite.quit_from_menu(host, first, service)
    store_failed_download_without_tokens(home)
    server = NotificationServer()
    try:
        program = suite.start(home, extra_env={"NO_AT_BRIDGE": "0"}, drop_env=("GTK_A11Y",))
        service = suite.wait_for_item(host, count=2)
        suite.wait_for_window()
        press_in_page(program.pid, "Downloads")
        press_in_page(program.pid, "Retry Failed Jobs")
        assert pump(20, lambda: download_status(home) == "failed" and server.shown), \
            f"status {download_status(home)}, notifications {server.shown}"
        pump(2)
        assert server.shown == [(
            "Download Failed",
            "Failed to download: Shell meeting. Zoom tokens not found. Please log in again.")], \
            server.shown
        suite.quit_from_menu(host, program, service)
    finally:
        server.close()


def case_later_starts_show_the_first_window(suite, host):
    home = suite.folder()
    first = suite.start(home)
    service = suite.wait_for_item(host)
    window = suite.wait_for_window()
    suite.x11.request_close(window)
    assert pump(5, lambda: map_state(window) == "IsUnMapped")
    for attempt in ("second", "third"):
        later = suite.start(home)
        code = later.wait(15)
        assert code == 0, f"the {attempt} start ended with {code}: {later.error_text()}"
        assert pump(5, lambda: map_state(window) == "IsViewable"), \
            f"the {attempt} start did not show the first window"
        suite.x11.request_close(window)
        assert pump(5, lambda: map_state(window) == "IsUnMapped")
    pump(1)
    assert len(host.items) == 1, f"tray items: {host.items}"
    assert first.wait(0.1) is None
    suite.quit_from_menu(host, first, service)


def case_tray_appears_with_a_late_watcher(suite, host):
    host.close()
    home = suite.folder()
    program = suite.start(home)
    suite.wait_for_window()
    late = TrayHost(suite.bus)
    try:
        service = suite.wait_for_item(late)
        assert service == f"org.kde.StatusNotifierItem-{program.pid}-1"
        suite.quit_from_menu(late, program, service)
    finally:
        late.close()


def case_folder_picker_answers_select_directory(suite, host):
    home = suite.folder()
    chosen = os.path.join(home, "home", "Recordings here")
    os.makedirs(chosen)
    # GTK's own dialog then opens on a folder view instead of the (empty) recent files.
    os.makedirs(os.path.join(home, "config", "gtk-3.0"))
    with open(os.path.join(home, "config", "gtk-3.0", "settings.ini"), "w") as settings:
        settings.write("[Settings]\ngtk-recent-files-enabled=false\n")
    program = suite.start(home, extra_env={"NO_AT_BRIDGE": "0"}, drop_env=("GTK_A11Y",))
    service = suite.wait_for_item(host)
    main_window = suite.wait_for_window()
    press_in_page(program.pid, "Settings")
    assert pump(20, lambda: entry_text(program.pid, "Download Target Path") is not None), \
        "the settings form did not show"
    press_in_page(program.pid, "Choose Folder")
    dialogs = []
    assert pump(10, lambda: dialogs.extend(new_visible_windows({main_window})) or dialogs), \
        "no folder dialog appeared"
    dialog = dialogs[0]
    subprocess.run(["xdotool", "windowfocus", "--sync", str(dialog)], check=True)
    subprocess.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"], check=True)
    pump(0.5)
    subprocess.run(["xdotool", "type", "--delay", "20", chosen], check=True)
    pump(1)
    screenshot_pixels(os.path.join(suite.artifacts, "folder-picker.png"))
    # The first Return takes the completed folder, the next one chooses it.
    for _ in range(3):
        if dialog not in new_visible_windows({main_window}):
            break
        subprocess.run(["xdotool", "key", "Return"], check=True)
        pump(1)
    assert pump(10, lambda: entry_text(program.pid, "Download Target Path") == chosen), \
        f"the form shows {entry_text(program.pid, 'Download Target Path')!r}, not {chosen!r}"
    suite.quit_from_menu(host, program, service)


def case_recordings_table_and_pattern(suite, host):
    home = suite.folder()
    first = suite.start(home)
    service = suite.wait_for_item(host)
    suite.quit_from_menu(host, first, service)
    files = SlowFileServer()
    accessible = {"NO_AT_BRIDGE": "0"}
    try:
        store_catalogue(home, files.url)
        contrasts = {}
        for count, theme in enumerate(("dark", "light"), start=2):
            store_theme(home, theme)
            program = suite.start(home, extra_env=accessible, drop_env=("GTK_A11Y",))
            service = suite.wait_for_item(host, count=count)
            suite.wait_for_window()
            if theme == "dark":
                check_recordings_table(suite, program.pid)
            press_in_page(program.pid, "Settings")
            entry = []
            assert pump(20, lambda: entry.append(
                find_in_page(program.pid, "entry", "Naming Template Structure")) or entry[-1]), \
                "the settings form did not show"
            entry[-1].scroll_to(Atspi.ScrollType.ANYWHERE)
            pump(1)
            x, y, width, height = screen_extents(entry[-1])
            raw = screenshot_pixels(os.path.join(suite.artifacts, f"pattern-{theme}.png"))
            contrasts[theme] = drawn_contrast(raw, x + 4, y + 4, width - 8, height - 8)
            suite.quit_from_menu(host, program, service)
        print("# pattern: " + ", ".join(f"{theme} {value:.2f}" for theme, value in contrasts.items()))
        low = [f"{value:.2f} in {theme}" for theme, value in contrasts.items() if value < 4.5]
        assert not low, "the naming pattern is drawn with too little contrast: " + ", ".join(low)
    finally:
        files.close()


def check_recordings_table(suite, pid):
    """In the 1100 px window the table's last head ends inside the window, and no
    head moves or changes its width when a row starts downloading."""
    press_in_page(pid, "Recordings")
    heads = []
    assert pump(20, lambda: len(heads.append(column_heads(pid)) or heads[-1]) == 8, 0.5), \
        f"the table shows the heads {heads[-1] if heads else None}"
    pump(1)
    before = column_heads(pid)
    screenshot_pixels(os.path.join(suite.artifacts, "recordings-table.png"))
    press_in_page(pid, "Start Download")
    assert pump(20, lambda: find_in_page(pid, "push button", "Pause") is not None), \
        "the row did not start downloading"
    pump(1)
    after = column_heads(pid)
    screenshot_pixels(os.path.join(suite.artifacts, "recordings-table-downloading.png"))
    # The view's right edge: the window less the view's 2rem padding.
    for heads in (before, after):
        x, _, width, _ = heads[-1][1]
        assert x + width <= WINDOW_SIZE[0] - 32, f"the last head ends at {x + width}, outside the view"
    assert after == before, f"the heads moved: {before} became {after}"


def install_default_handler(home):
    """Makes a recorder the desktop's default handler of http, https and mailto addresses."""
    record = os.path.join(home, "opened.txt")
    script = os.path.join(home, "record-open.sh")
    with open(script, "w") as out:
        out.write(f'#!/bin/sh\nprintf "%s\\n" "$1" >> "{record}"\n')
    os.chmod(script, 0o755)
    applications = os.path.join(home, "data", "applications")
    os.makedirs(applications)
    with open(os.path.join(applications, "shell-opener.desktop"), "w") as entry:
        entry.write("[Desktop Entry]\nType=Application\nName=Shell opener\nNoDisplay=true\n"
                    f"Exec={script} %u\n"
                    "MimeType=x-scheme-handler/http;x-scheme-handler/https;x-scheme-handler/mailto;\n")
    with open(os.path.join(home, "config", "mimeapps.list"), "w") as defaults:
        defaults.write("[Default Applications]\n" + "".join(
            f"x-scheme-handler/{scheme}=shell-opener.desktop\n"
            for scheme in ("http", "https", "mailto")))
    return record


def opened(record):
    if not os.path.exists(record):
        return []
    with open(record) as lines:
        return lines.read().split()


def case_links_leave_for_the_default_handler(suite, host):
    home = suite.folder()
    record = install_default_handler(home)
    program = suite.start(home, extra_env={"NO_AT_BRIDGE": "0"}, drop_env=("GTK_A11Y",))
    service = suite.wait_for_item(host)
    suite.wait_for_window()
    press_in_page(program.pid, "About")
    links = []
    assert pump(20, lambda: links.extend(find_all_in_page(program.pid, "link")) or links), \
        "the About view shows no links"
    for link in links:
        link.do_action(0)
    assert pump(10, lambda: len(opened(record)) >= len(links)), f"opened: {opened(record)}"
    targets = opened(record)
    assert any(target.startswith("https://") for target in targets), targets
    assert any(target.startswith("mailto:") for target in targets), targets
    assert find_in_page(program.pid, "push button", "About") is not None, \
        "the page was replaced by a link's target"
    suite.quit_from_menu(host, program, service)


def case_unusable_data_folder(suite, host):
    home = suite.folder()
    with open(os.path.join(home, "data", "harvio_data"), "w") as blocker:
        blocker.write("not a folder")
    program = suite.start(home)
    code = program.wait(20)
    text = program.error_text()
    assert code == 101, f"exit code {code}, stderr {text!r}"
    assert 'Failed to initialize local SQLite database: "' in text, text
    assert host.items == [], "no tray item is left behind"


def case_no_session_bus(suite, host):
    home = suite.folder()
    program = suite.start(home, drop_env=("DBUS_SESSION_BUS_ADDRESS",))
    code = program.wait(20)
    text = program.error_text()
    assert code == 101, f"exit code {code}, stderr {text!r}"
    assert "Failed to setup app: error encountered during setup hook: " in text, text


case_no_session_bus.needs_host = False


def case_quit_while_a_download_runs(suite, host):
    home = suite.folder()
    first = suite.start(home)
    service = suite.wait_for_item(host)
    suite.quit_from_menu(host, first, service)
    files = SlowFileServer()
    try:
        store_failed_download(home, files.url, os.path.join(home, "downloads"))
        accessible = {"NO_AT_BRIDGE": "0"}
        program = suite.start(home, extra_env=accessible, drop_env=("GTK_A11Y",))
        service = suite.wait_for_item(host, count=2)
        suite.wait_for_window()
        press_in_page(program.pid, "Downloads")
        press_in_page(program.pid, "Retry Failed Jobs")
        assert pump(20, lambda: len(files.served) > 20), "the download did not start"
        assert pump(10, lambda: download_status(home) == "downloading"), download_status(home)
        suite.quit_from_menu(host, program, service)
        assert download_status(home) == "downloading", "the row keeps its status"
    finally:
        files.close()


def case_menu_entry_validates(suite, host):
    home = suite.folder()
    installed = os.path.join(home, "com.harvio.app.desktop")
    shutil.copyfile(menu_entry_path(), installed)
    found = subprocess.run(["desktop-file-validate", installed], capture_output=True, text=True)
    report = (found.stdout + found.stderr).replace(installed, "the entry")
    assert found.returncode == 0 and report == "", report


case_menu_entry_validates.needs_host = False


def case_no_display(suite, host):
    home = suite.folder()
    program = suite.start(home, drop_env=("DISPLAY", "WAYLAND_DISPLAY"))
    code = program.wait(20)
    text = program.error_text()
    assert code == 101, f"exit code {code}, stderr {text!r}"
    assert "error while running application: cannot open display" in text, text


case_no_display.needs_host = False

CASES = [
    ("window shows the page, closing hides it, the tray shows it again and quits",
     case_window_page_and_tray),
    ("the stored theme reaches the page through get_settings", case_stored_light_theme),
    ("the host hands each answer's envelope to the page as its text",
     case_bridge_hands_the_envelope_as_text),
    ("every select is readable in the dark and the light theme", case_selects_follow_the_theme),
    ("the recordings table fits the window and keeps its columns; the naming pattern is readable",
     case_recordings_table_and_pattern),
    ("the page's notifications reach the desktop's notification service",
     case_page_notifications_reach_the_desktop),
    ("a second and a third start show the first window and exit 0",
     case_later_starts_show_the_first_window),
    ("the tray item registers with a watcher that appears later",
     case_tray_appears_with_a_late_watcher),
    ("quitting ends the program with 0 while a download runs", case_quit_while_a_download_runs),
    ("the folder picker answers select_directory when it closes",
     case_folder_picker_answers_select_directory),
    ("a new-window link and a mailto: link go to the default handler",
     case_links_leave_for_the_default_handler),
    ("a file named harvio_data ends start-up with 101", case_unusable_data_folder),
    ("no session bus ends start-up with 101", case_no_session_bus),
    ("no display ends start-up with 101", case_no_display),
    ("the menu entry validates without errors or hints", case_menu_entry_validates),
]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--artifacts", required=True)
    parser.add_argument("--page-probe", required=True,
                        help="harvio-page-probe: the program with a test's page script")
    parser.add_argument("--only", default="")
    options = parser.parse_args()
    os.makedirs(options.artifacts, exist_ok=True)
    suite = Suite(os.path.abspath(options.program), options.artifacts,
                  os.path.abspath(options.page_probe))
    for name, case in CASES:
        if options.only in name:
            suite.run(name, case)
    print(f"{suite.passed} passed, {suite.failed} failed", flush=True)
    return 0 if suite.failed == 0 and suite.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
