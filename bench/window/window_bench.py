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
"""
import argparse
import json
import math
import os
import select
import shutil
import subprocess
import sys
import tempfile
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
    parser.add_argument("--timeout", type=float, default=120)
    options = parser.parse_args()
    policies = options.policies.split(",")
    program, probe = os.path.abspath(options.program), os.path.abspath(options.probe)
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
