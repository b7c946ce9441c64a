#!/usr/bin/python3
"""Start-up figures of the real program, measured from outside.

Time from start until the page shows (screenshots polled until the window's
pixels carry the page's colours), then the memory of the program and of its
WebKit processes together (proportional set size, and resident set), 10
seconds after start. Runs under the display and session bus it is given
(bench/startup/run.sh makes both). Printed, never checked.
"""
import argparse
import os
import shutil
import subprocess
import tempfile
import time

from process_memory import by_name, describe, tree_memory


def page_shown():
    raw = subprocess.run(["import", "-window", "root", "-crop", "1100x760+0+0", "-depth", "8",
                          "rgb:-"], check=True, capture_output=True).stdout
    colours = {raw[i:i + 3] for i in range(0, len(raw), 3 * 11)}
    return len(colours) > 20


def window_mapped():
    found = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Harvio$"],
                           capture_output=True, text=True)
    return bool(found.stdout.strip())


def one_run(program, settle, extra_env):
    home = tempfile.mkdtemp(prefix="harvio-bench-")
    env = dict(os.environ, HOME=home, XDG_DATA_HOME=f"{home}/data",
               XDG_CONFIG_HOME=f"{home}/config", XDG_CACHE_HOME=f"{home}/cache", NO_AT_BRIDGE="1",
               **extra_env)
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
        return mapped, shown, tree_memory(process.pid)
    finally:
        process.kill()
        process.wait()
        shutil.rmtree(home, ignore_errors=True)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--program", required=True)
    parser.add_argument("--runs", type=int, default=3)
    parser.add_argument("--settle", type=float, default=10.0)
    parser.add_argument("--env", action="append", default=[], metavar="NAME=VALUE",
                        help="an environment variable for the program, e.g. "
                             "WEBKIT_DISABLE_COMPOSITING_MODE=1")
    options = parser.parse_args()
    extra_env = dict(item.split("=", 1) for item in options.env)
    times, totals = [], []
    for run in range(1, options.runs + 1):
        mapped, shown, memory = one_run(os.path.abspath(options.program), options.settle,
                                        extra_env)
        shown_text = "never" if shown is None else f"{shown * 1000:.0f} ms"
        mapped_text = "never" if mapped is None else f"{mapped * 1000:.0f} ms"
        print(f"run {run}: window mapped after {mapped_text}, page shown after {shown_text}; "
              f"after {options.settle:.0f} s: {describe(memory)}", flush=True)
        totals.append(sum(pss for _, pss in by_name(memory).values()))
        if shown is not None:
            times.append(shown)
    if times:
        times.sort()
        print(f"start until the page shows: median {times[len(times) // 2] * 1000:.0f} ms, "
              f"best {times[0] * 1000:.0f} ms over {len(times)} runs")
    totals.sort()
    print(f"Pss in all after {options.settle:.0f} s: median {totals[len(totals) // 2] / 1024:.0f} "
          f"MiB, lowest {totals[0] / 1024:.0f}, highest {totals[-1] / 1024:.0f}")


if __name__ == "__main__":
    main()
