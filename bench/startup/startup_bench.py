#!/usr/bin/python3
"""Start-up figures of the real program, measured from outside.

Time from start until the page shows (screenshots polled until the window's
pixels carry the page's colours), then the resident memory of the program and
of its WebKit processes together, a few seconds after start. Runs under the
display and session bus it is given (bench/startup/run.sh makes both). Printed,
never checked.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time


def page_shown():
    raw = subprocess.run(["import", "-window", "root", "-crop", "1100x760+0+0", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True).stdout
    colours = {raw[i:i + 3] for i in range(0, len(raw), 3 * 11)}
    return len(colours) > 20


def window_mapped():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Harvio$"],
                           capture_output=True, text=True)
    return bool(found.stdout.strip())


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as stat:
                fields = stat.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    found, queue = [], [pid]
    while queue:
        current = queue.pop()
        found.append(current)
        queue.extend(children.get(current, []))
    return found


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as status:
            for line in status:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def process_name(pid):
    try:
        with open(f"/proc/{pid}/comm") as comm:
            return comm.read().strip()
    except OSError:
        return "?"


def one_run(program, settle):
    home = tempfile.mkdtemp(prefix="harvio-bench-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", NO_AT_BRIDGE="1")
    started = time.monotonic()
    process = subprocess.Popen([program], env=env, stdout=subprocess.DEVNULL,
                               stderr=subprocess.DEVNULL)
    try:
        mapped = shown = None
        while time.monotonic() - started < 30 and mapped is None:
            if window_mapped():
                mapped = time.monotonic() - started
            else:
                time.sleep(0.02)
        while time.monotonic() - started < 60:
            if page_shown():
                shown = time.monotonic() - started
                break
        time.sleep(max(0.0, settle - (time.monotonic() - started)))
        processes = descendants(process.pid)
        memory = {pid: resident_kib(pid) for pid in processes}
        return mapped, shown, memory, {pid: process_name(pid) for pid in processes}
    finally:
        process.kill()
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=5.0)
    options = parser.parse_args()
    times = []
    for run in range(1, options.runs + 1):
        mapped, shown, memory, names = one_run(os.path.abspath(options.program), options.settle)
        total = sum(memory.values())
        parts = ", ".join(f"{names[pid]} {kib / 1024:.0f} MiB" for pid, kib in memory.items())
        shown_text = "never" if shown is None else f"{shown * 1000:.0f} ms"
        mapped_text = "never" if mapped is None else f"{mapped * 1000:.0f} ms"
        print(f"run {run}: window mapped after {mapped_text}, page shown after {shown_text}; resident after {options.settle:.0f} s: "
              f"{total / 1024:.0f} MiB ({parts})", flush=True)
        if shown is not None:
            times.append(shown)
    if times:
        times.sort()
        print(f"start until the page shows: median {times[len(times) // 2] * 1000:.0f} ms, "
              f"best {times[0] * 1000:.0f} ms over {len(times)} runs")


if __name__ == "__main__":
    main()
