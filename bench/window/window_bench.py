#!/usr/bin/python3
"""The window's memory, start-up and frame times with the web view's
accelerated compositing on and off, measured in the real window.

Each run starts harvio_window_bench (the real program with a measuring page
script added from outside, see window_bench.cpp) with a catalogue of many
recordings, waits for the script to play its actions (open Recordings, scroll,
page through, filter, the dashboard's animations), then reads the proportional set
size of the program and its WebKit processes and ends it. The policies
alternate which goes first from round to round. Runs under the display and
session bus it is given (bench/window/run.sh makes both). Printed, never
checked; the closing tables are Markdown.

With --bulk-files N it measures a bulk download instead, in the window's own
policy: every seeded row completed and N failed rows more, whose files (2 to
8 KB each) this script serves on 127.0.0.1, at most four at a time. The page
script opens Recordings, shows the completed rows and starts the downloads as
Retry Failed Jobs does; meanwhile this script asks the program's tray item for
a D-Bus property every 20 ms (GDBus answers it on the main thread) and reads
the web process's Pss every second. A probe's answer time is how long the main
thread was busy when it came; a stall is one over 50 ms.
"""
import argparse
import http.server
import json
import math
import os
import select
import shutil
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "startup"))
from process_memory import by_name, describe, tree_memory  # noqa: E402

PHASES = ["open_recordings", "scroll", "page", "filter", "dashboard"]


def read_line(stream, deadline):
    while time.monotonic() < deadline:
        ready, _, _ = select.select([stream], [], [], 0.5)
        if ready:
            line = stream.readline()
            if not line:
                return None
            return line.rstrip("\n")
    return None


def one_run(program, probe, rows, policy, timeout):
    home = tempfile.mkdtemp(prefix="harvio-window-bench-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", NO_AT_BRIDGE="1")
    args = [program, "--probe", probe, "--rows", str(rows)]
    if policy != "window":
        args += ["--acceleration", policy]
    started = time.monotonic()
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    try:
        loaded, frames = None, None
        deadline = started + timeout
        while frames is None:
            line = read_line(process.stdout, deadline)
            if line is None:
                raise RuntimeError("the program ended or timed out before the probe answered")
            if line == "loaded":
                loaded = time.monotonic() - started
            elif line.startswith("probe-failed "):
                raise RuntimeError(line)
            elif line.startswith("probe "):
                frames = json.loads(line[len("probe "):])
        return loaded, frames, tree_memory(process.pid)
    finally:
        process.kill()
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def bulk_file_size(k):
    """The size of bulk file k, as catalogue_seed.cpp records it."""
    return 2048 + (k * 2399) % 6145


class FileServer:
    """Serves /file/K, bulk_file_size(K) bytes, on 127.0.0.1."""

    def __init__(self):
        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):  # noqa: N802 - the name http.server calls
                name = self.path.split("?", 1)[0]
                if not name.startswith("/file/"):
                    self.send_error(404)
                    return
                k = int(name[len("/file/"):])
                body = bytes((k + i) % 251 for i in range(bulk_file_size(k)))
                self.send_response(200)
                self.send_header("Content-Type", "application/octet-stream")
                self.send_header("Content-Length", str(len(body)))
                self.end_headers()
                self.wfile.write(body)

            def log_message(self, *_):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
        self.base = f"http://127.0.0.1:{self.server.server_address[1]}"
        threading.Thread(target=self.server.serve_forever, daemon=True).start()

    def close(self):
        self.server.shutdown()
        self.server.server_close()


class MainThreadProbe:
    """Asks the tray item of process `pid` for its Status every 20 ms and keeps
    (wall-clock time sent, answer time in ms) of each call."""

    def __init__(self, pid):
        import gi
        gi.require_version("Gio", "2.0")
        from gi.repository import Gio, GLib
        self.samples = []
        self._running = True
        bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
        name = f"org.kde.StatusNotifierItem-{pid}-1"
        request = GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Status"))

        def ask():
            while self._running:
                sent, started = time.time(), time.monotonic()
                try:
                    bus.call_sync(name, "/StatusNotifierItem", "org.freedesktop.DBus.Properties",
                                  "Get", request, None, Gio.DBusCallFlags.NONE, 600000, None)
                except GLib.Error:
                    time.sleep(0.2)  # the item is not on the bus yet
                    continue
                self.samples.append((sent, (time.monotonic() - started) * 1000))
                time.sleep(0.02)

        self._thread = threading.Thread(target=ask, daemon=True)
        self._thread.start()

    def stop(self):
        self._running = False
        self._thread.join(timeout=700)

    def stalls(self, start, end):
        answers = [ms for sent, ms in self.samples if start <= sent <= end]
        long_ones = [ms for ms in answers if ms > 50]
        return {"probes": len(answers), "longest": max(answers, default=0),
                "total": sum(long_ones), "count": len(long_ones)}


def web_pss_mib(pid):
    return by_name(tree_memory(pid)).get("WebKitWebProces", (0, 0))[1] / 1024


def stopped(reason, main_thread, pss):
    """The figures so far of a run that is given up."""
    s = main_thread.stalls(0, time.time()) if main_thread else {"longest": 0, "total": 0}
    return RuntimeError(f"{reason}; main thread so far: longest stall {s['longest']:.0f} ms, "
                        f"{s['total'] / 1000:.1f} s stalled in all; web process Pss at most "
                        f"{max((mib for _, mib in pss), default=0):.0f} MiB")


def bulk_run(program, probe, rows, files, timeout, max_web_pss):
    home = tempfile.mkdtemp(prefix="harvio-window-bench-")
    folder = os.path.join(home, "downloads")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", NO_AT_BRIDGE="1")
    server = FileServer()
    args = [program, "--probe", probe, "--rows", str(rows), "--bulk-files", str(files),
            "--file-base", server.base, "--download-folder", folder]
    process = subprocess.Popen(args, env=env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL,
                               text=True)
    main_thread = None
    pss = []
    try:
        answer = None
        deadline = time.monotonic() + timeout
        while answer is None:
            line = read_line(process.stdout, min(deadline, time.monotonic() + 1))
            if main_thread is not None:
                pss.append((time.time(), web_pss_mib(process.pid)))
                if pss[-1][1] > max_web_pss:
                    raise stopped(f"stopped when the web process reached {pss[-1][1]:.0f} MiB",
                                  main_thread, pss)
            if time.monotonic() > deadline:
                raise stopped(f"no answer within {timeout:.0f} s", main_thread, pss)
            if line is None:
                if process.poll() is not None:
                    raise RuntimeError("the program ended before the probe answered")
                continue
            if line == "loaded":
                main_thread = MainThreadProbe(process.pid)
            elif line.startswith("probe-failed "):
                raise RuntimeError(line)
            elif line.startswith("probe "):
                answer = json.loads(line[len("probe "):])
        main_thread.stop()
        return bulk_figures(answer, main_thread, pss, folder, files,
                            web_pss_mib(process.pid))
    finally:
        if main_thread is not None:
            main_thread._running = False
        process.kill()
        process.wait()
        server.close()
        shutil.rmtree(home, ignore_errors=True)


def bulk_figures(answer, main_thread, pss, folder, files, pss_after):
    start = answer["retry_started"] / 1000
    on_disk = [os.path.join(folder, name) for name in os.listdir(folder)]
    sizes = {os.path.basename(p).split(".")[0]: os.path.getsize(p) for p in on_disk}
    complete = sum(1 for k in range(files) if sizes.get(f"bulk-{k:03}") == bulk_file_size(k))
    last_file = max(os.path.getmtime(p) for p in on_disk) if on_disk else start
    during = [mib for t, mib in pss if t >= start and t <= answer["quiet"] / 1000]
    return {"rows": answer["rows"], "files": complete,
            "open_recordings_ms": answer["open_recordings_ms"],
            "last_file_s": last_file - start,
            "last_row_s": answer["all_completed"] / 1000 - start,
            "quiet_s": answer["quiet"] / 1000 - start,
            "stalls": main_thread.stalls(start, answer["quiet"] / 1000),
            "longest_frame_ms": answer["longest_frame_ms"],
            "web_pss_before": max((mib for t, mib in pss if t < start), default=0),
            "web_pss_peak": max(during, default=0), "web_pss_after": pss_after,
            "get_recordings": answer["get_recordings"]}


def bulk_main(options, program, probe):
    load = open("/proc/loadavg").read().split()[:3]
    runs = []
    for round_number in range(options.rounds):
        try:
            f = bulk_run(program, probe, options.rows, options.bulk_files, options.timeout,
                         options.max_web_pss)
        except RuntimeError as error:
            print(f"round {round_number + 1}: {error}", flush=True)
            continue
        runs.append(f)
        s = f["stalls"]
        print(f"round {round_number + 1}: {f['rows']} rows, {f['files']} of "
              f"{options.bulk_files} files on disk; click on Recordings drawn after "
              f"{f['open_recordings_ms']:.0f} ms; after the start: last file "
              f"{f['last_file_s']:.1f} s, last row shown completed {f['last_row_s']:.1f} s, "
              f"quiet {f['quiet_s']:.1f} s; main thread: longest stall {s['longest']:.0f} ms, "
              f"{s['count']} stalls over 50 ms, {s['total'] / 1000:.2f} s in all "
              f"({s['probes']} probes); longest frame {f['longest_frame_ms']:.0f} ms; web "
              f"process Pss {f['web_pss_before']:.0f} MiB before, {f['web_pss_peak']:.0f} MiB "
              f"at most, {f['web_pss_after']:.0f} MiB after; get_recordings "
              + ", ".join(f"{ms:.0f}" for ms in f["get_recordings"]) + " ms", flush=True)

    print(f"\n{options.rounds} rounds; {os.cpu_count()} cores, load average {' '.join(load)} at "
          f"the start and {' '.join(open('/proc/loadavg').read().split()[:3])} at the end; "
          f"{options.rows} seeded recordings and {options.bulk_files} bulk files.\n")
    if not runs:
        return
    print("| rows | last file, s | last row shown completed, s | of it after the last file, s | "
          "longest stall, ms | "
          "stalled in all, s | web process Pss peak, MiB | click on Recordings drawn, ms | "
          "get_recordings, ms |")
    print("|---|---|---|---|---|---|---|---|---|")
    print(f"| {runs[0]['rows']} | {spread1([r['last_file_s'] for r in runs])} | "
          f"{spread1([r['last_row_s'] for r in runs])} | "
          f"{spread1([r['last_row_s'] - r['last_file_s'] for r in runs])} | "
          f"{spread([r['stalls']['longest'] for r in runs])} | "
          f"{spread1([r['stalls']['total'] / 1000 for r in runs])} | "
          f"{spread([r['web_pss_peak'] for r in runs])} | "
          f"{spread([r['open_recordings_ms'] for r in runs])} | "
          f"{spread(sum((r['get_recordings'] for r in runs), []))} |")


def spread1(values):
    values = sorted(values)
    return f"{values[len(values) // 2]:.1f} ({values[0]:.1f}–{values[-1]:.1f})"


def percentile(sorted_values, share):
    return sorted_values[max(0, math.ceil(share * len(sorted_values)) - 1)]


def frame_figures(times):
    times = sorted(times)
    if not times:
        return None
    return {"frames": len(times), "median": percentile(times, 0.5),
            "p95": percentile(times, 0.95), "max": times[-1],
            "over_50": sum(1 for t in times if t > 50)}


def spread(values):
    values = sorted(values)
    return f"{values[len(values) // 2]:.0f} ({values[0]:.0f}–{values[-1]:.0f})"


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--probe", required=True)
    parser.add_argument("--rounds", type=int, default=3)
    parser.add_argument("--rows", type=int, default=10000)
    parser.add_argument("--policies", default="always,never",
                        help="comma-separated: always, never, window (the window's own policy)")
    parser.add_argument("--timeout", type=float, default=None,
                        help="seconds a run may take (120, or 1800 with --bulk-files)")
    parser.add_argument("--bulk-files", type=int, default=0,
                        help="measure a bulk download of this many small files instead")
    parser.add_argument("--max-web-pss", type=float, default=6144,
                        help="MiB of web process Pss at which a bulk run is given up")
    options = parser.parse_args()
    policies = options.policies.split(",")
    program, probe = os.path.abspath(options.program), os.path.abspath(options.probe)
    if options.bulk_files > 0:
        options.timeout = options.timeout or 1800
        bulk_main(options, program, probe)
        return
    options.timeout = options.timeout or 120
    load = open("/proc/loadavg").read().split()[:3]

    frames = {p: {phase: [] for phase in PHASES} for p in policies}
    loaded_ms = {p: [] for p in policies}
    pss = {p: [] for p in policies}
    web_pss = {p: [] for p in policies}
    answers = {p: [] for p in policies}
    for round_number in range(options.rounds):
        order = policies if round_number % 2 == 0 else list(reversed(policies))
        for policy in order:
            loaded, answer, memory = one_run(program, probe, options.rows, policy,
                                             options.timeout)
            sums = by_name(memory)
            pss[policy].append(sum(p for _, p in sums.values()) / 1024)
            web_pss[policy].append(sums.get("WebKitWebProces", (0, 0))[1] / 1024)
            loaded_ms[policy].append(loaded * 1000)
            for phase in PHASES:
                frames[policy][phase].extend(answer[phase])
            answers[policy].extend(answer.get("get_recordings", []))
            worst = {phase: max(answer[phase], default=0) for phase in PHASES}
            print(f"round {round_number + 1} {policy}: loaded after {loaded * 1000:.0f} ms, "
                  f"{answer['rows']} rows; after the actions {describe(memory)}; worst frames "
                  + ", ".join(f"{phase} {ms:.0f} ms" for phase, ms in worst.items()), flush=True)

    print(f"\n{options.rounds} rounds, policies alternating; {os.cpu_count()} cores, load average "
          f"{' '.join(load)} at the start and "
          f"{' '.join(open('/proc/loadavg').read().split()[:3])} at the end; {options.rows} "
          "recordings in the catalogue.\n")
    print("| acceleration | start until the page has loaded, ms | Pss in all after the actions, "
          "MiB | of it the web process, MiB |")
    print("|---|---|---|---|")
    for policy in policies:
        print(f"| {policy} | {spread(loaded_ms[policy])} | {spread(pss[policy])} | "
              f"{spread(web_pss[policy])} |")
    print("\n| acceleration | action | frames | median ms | 95th percentile ms | longest ms | "
          "frames over 50 ms |")
    print("|---|---|---|---|---|---|---|")
    for policy in policies:
        for phase in PHASES + ["all"]:
            times = (sum((frames[policy][p] for p in PHASES), []) if phase == "all"
                     else frames[policy][phase])
            f = frame_figures(times)
            if f is None:
                continue
            print(f"| {policy} | {phase.replace('_', ' ')} | {f['frames']} | {f['median']:.1f} | "
                  f"{f['p95']:.1f} | {f['max']:.1f} | {f['over_50']} |")
    print("\n| acceleration | get_recordings from call to answer, ms | calls |")
    print("|---|---|---|")
    for policy in policies:
        if answers[policy]:
            print(f"| {policy} | {spread(answers[policy])} | {len(answers[policy])} |")


if __name__ == "__main__":
    main()
