"""Memory of a process and of every process below it (the program and its
WebKit processes), read from /proc: resident set and proportional set size.
The resident set counts each shared library once per process; the
proportional set size (Pss in smaps_rollup) shares each page among the
processes that map it, so the Pss of a tree sums to what it really costs."""
import os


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


def _field_kib(path, key):
    try:
        with open(path) as lines:
            for line in lines:
                if line.startswith(key):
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


def tree_memory(pid):
    """[(name, resident KiB, Pss KiB)] of the process and its descendants."""
    return [(process_name(p), _field_kib(f"/proc/{p}/status", "VmRSS:"),
             _field_kib(f"/proc/{p}/smaps_rollup", "Pss:")) for p in descendants(pid)]


def by_name(processes):
    """{name: (resident KiB, Pss KiB)} summed over processes of one name."""
    sums = {}
    for name, rss, pss in processes:
        old = sums.get(name, (0, 0))
        sums[name] = (old[0] + rss, old[1] + pss)
    return sums


def describe(processes):
    """'Pss 234 MiB in all (harvio 40, WebKitWebProcess 119, ...), resident 391 MiB'."""
    sums = by_name(processes)
    pss = sum(p for _, p in sums.values())
    rss = sum(r for r, _ in sums.values())
    parts = ", ".join(f"{name} {p / 1024:.0f}" for name, (_, p) in
                      sorted(sums.items(), key=lambda item: -item[1][1]))
    return f"Pss {pss / 1024:.0f} MiB in all ({parts}), resident {rss / 1024:.0f} MiB"
