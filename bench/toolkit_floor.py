"""Sets Tolvane's resident memory beside the floor of its toolkit: the smallest programs on the
same toolkit, each in the state Tolvane is in while it waits in the tray, measured the same way
(resident_idle.py's reading of /proc/<pid>/status, smaps_rollup and smaps, by family):

  floor_gtk       GTK 3 alone, in C: a window shown, then closed, which only hides it
  floor_wx_frame  wxWidgets: a frame shown, then closed, which only hides it
  floor_wx_tray   the same and a tray icon (16 and 32 px): Tolvane's idle state, and nothing else
  Tolvane         build/app/Tolvane with 1,000 alarms, none due, its window closed to the tray

    python3 bench/toolkit_floor.py [--runs N] [--settle S] [--detail] [--differences N]

It builds nothing: build the bench programs and Tolvane first. Each start gets a fresh test desktop
(Xvfb, openbox, picom, trayer); the programs take turns in each round, so a busy spell on the
machine falls on all of them alike. A start is timed from launch to the X map of the window's frame,
the window is closed with alt+F4 once it is mapped, and memory is read after the settle time.
"""
import argparse
import collections
import os
import re
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from alarm_punctuality import MapWatcher  # noqa: E402
from desktop import APP_DIR, Desktop, stop, wait_for  # noqa: E402
from resident_idle import (MAIN_WINDOW_MIN_WIDTH, family_of, family_totals, kib, print_memory,  # noqa: E402
                           smaps_groups, status_fields, write_alarms)

FLOOR_DIR = os.environ.get("TOLVANE_FLOOR_DIR",
                           os.path.join(os.path.dirname(__file__), "..", "build", "bench", "toolkit_floor"))
PROGRAMS = ["floor_gtk", "floor_wx_frame", "floor_wx_tray", "Tolvane"]
WITH_TRAY_ICON = {"floor_wx_tray", "Tolvane"}
SETTLE_SECONDS = 3  # as resident_idle.py waits after hiding the window


def launch(desk, name, config, extra_env):
    if name == "Tolvane":
        return desk.start_tolvane(config, extra_env=extra_env)
    log = tempfile.NamedTemporaryFile(prefix=name + "-out-", dir=desk.tmp, delete=False)
    process = subprocess.Popen([os.path.join(FLOOR_DIR, name)], env=dict(desk.env, **extra_env), cwd=desk.tmp,
                               stdout=log, stderr=subprocess.STDOUT)
    log.close()
    process.output_path = log.name
    return process


def visible_window(desk, title):
    """The program's shown window (the toolkit keeps small unmapped helper windows of the same name)."""
    for window in desk.window_ids("^%s$" % title):
        out = desk.run(["xdotool", "getwindowgeometry", "--shell", window])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if int(values.get("WIDTH", 0)) >= MAIN_WINDOW_MIN_WIDTH:
            return window
    return None


def children(desk, window):
    """The direct children of a window: (id, width, height)."""
    listing = desk.run(["xwininfo", "-children", "-id", window])
    return [(match.group(1), int(match.group(2)), int(match.group(3)))
            for match in re.finditer(r"^\s+(0x[0-9a-f]+) .*?\s(\d+)x(\d+)[+-]", listing, re.M)]


def tray_icons(desk):
    """How many icons trayer holds: each one docked is a program's window embedded in a socket
    that trayer made for it, a child of its panel (the panel's own 1x1 helper holds none)."""
    return sum(len(children(desk, socket)) for panel in desk.window_ids("^panel$", visible=False)
               for socket, width, _ in children(desk, panel) if width > 1)


def read_memory(pid):
    status = status_fields(f"/proc/{pid}/status")
    rollup = status_fields(f"/proc/{pid}/smaps_rollup")
    groups = smaps_groups(pid)
    totals, _ = family_totals(groups)
    figures = collections.OrderedDict()
    figures["VmRSS"] = kib(status["VmRSS"])
    figures["Pss (smaps_rollup)"] = kib(rollup["Pss"])
    figures["private (smaps_rollup)"] = kib(rollup["Private_Clean"]) + kib(rollup["Private_Dirty"])
    figures["RssAnon"] = kib(status["RssAnon"])
    figures["RssFile"] = kib(status["RssFile"])
    figures["RssShmem"] = kib(status["RssShmem"])
    for family, counter in totals.items():
        figures["rss: " + family] = counter["rss"]
    return figures, groups


def measure(name, config, settle, detail, top, extra_env):
    """One fresh desktop, one start of the program: (figures in KiB, smaps groups, ms to mapped)."""
    with Desktop() as desk:
        watcher = MapWatcher(desk.display, name.encode(), min_width=MAIN_WINDOW_MIN_WIDTH)
        watcher.start()
        watcher.ready.wait(5)
        started = time.clock_gettime(time.CLOCK_REALTIME)
        app = launch(desk, name, config, extra_env)
        try:
            # The watcher stamps the map; the window's search (slow, so only now and then) stands in
            # should the watcher miss it, as it did for a wx frame in 2 of some 40 starts.
            polls = 0

            def shown():
                nonlocal polls
                polls += 1
                return watcher.maps or (polls % 50 == 0 and visible_window(desk, name))
            if not wait_for(shown, 60, interval=0.01):
                raise RuntimeError(f"{name}: no window mapped within 60 s (output in {app.output_path})")
            watcher.done.set()
            watcher.join(2)
            mapped_ms = (watcher.maps[0][0] - started) * 1000 if watcher.maps else None
            window = wait_for(lambda: visible_window(desk, name), 10)
            desk.run(["xdotool", "windowactivate", "--sync", window])
            desk.run(["xdotool", "key", "alt+F4"])
            if not wait_for(lambda: visible_window(desk, name) is None, 10):
                raise RuntimeError(f"{name}: alt+F4 did not hide the window")
            time.sleep(settle)
            if app.poll() is not None:
                raise RuntimeError(f"{name} ended with {app.returncode}")
            figures, groups = read_memory(app.pid)
            figures["tray icons docked"] = tray_icons(desk)
            if detail:
                print(f"\n---- {name} ----")
                print_memory(app.pid, top)
            return figures, groups, mapped_ms
        finally:
            stop(app)


def mib(value):
    return f"{value / 1024:.1f}"


def cell(values, as_mib=True):
    show = mib if as_mib else (lambda v: f"{v:.0f}")
    if len(values) == 1:
        return show(values[0])
    return f"{show(min(values))} / {show(statistics.median(values))} / {show(max(values))}"


def print_table(results, runs):
    """Rows of figures, a column per program; min / median / max when repeated."""
    rows = list(next(iter(results.values()))[0].keys())
    spread = " (min / median / max, MiB)" if runs > 1 else " (MiB)"
    print("\n| figure" + spread + " | " + " | ".join(f"`{name}`" for name in results) + " |")
    print("|---|" + "---|" * len(results))
    for row in rows:
        if row in ("tray icons docked", "mapped ms"):
            continue
        values = [[run[row] for run in results[name]] for name in results]
        if row.startswith("rss: ") and not any(any(v) for v in values):
            continue  # a family none of them loads
        print(f"| {row} | " + " | ".join(cell(v) for v in values) + " |")
    caught = [[run["mapped ms"] for run in results[name] if run["mapped ms"] is not None] for name in results]
    print("| start to window mapped (ms) | " + " | ".join(
        cell(values, as_mib=False) if values else "not caught" for values in caught) + " |")
    print("| tray icons docked | " + " | ".join(
        ", ".join(str(run["tray icons docked"]) for run in results[name]) for name in results) + " |")


def print_differences(floor, program, count):
    """The mappings where the program's Rss exceeds the floor's most (KiB): what is the program's own."""
    names = set(floor) | set(program)
    rows = sorted(((program.get(n, collections.Counter())["rss"] - floor.get(n, collections.Counter())["rss"], n)
                   for n in names), reverse=True)
    total = sum(d for d, _ in rows)
    print(f"\nTolvane minus floor_wx_tray, Rss by mapping (last round; total {total / 1024:+.1f} MiB), "
          f"largest {count}:")
    print(f"{'KiB':>7}  {'floor':>6} {'Tolvane':>7}  mapping (family)")
    for difference, name in rows[:count]:
        print(f"{difference:+7d}  {floor.get(name, collections.Counter())['rss']:6d} "
              f"{program.get(name, collections.Counter())['rss']:7d}  {name} ({family_of(name)})")
    fewer = [(d, n) for d, n in rows if d < 0]
    if fewer:
        print("  lower in Tolvane: " + ", ".join(f"{os.path.basename(n) or n} {d:+d}" for d, n in fewer[-5:]))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=3, help="rounds; each starts every program once")
    parser.add_argument("--settle", type=float, default=SETTLE_SECONDS, help="seconds from hidden to measured")
    parser.add_argument("--gl-probe", action="store_true",
                        help="let GTK probe OpenGL when it opens the display (GDK_GL empty; all four "
                             "programs otherwise start with GDK_GL=disable, as Tolvane sets it)")
    parser.add_argument("--detail", action="store_true", help="print resident_idle.py's full memory report too")
    parser.add_argument("--top", type=int, default=25, help="mappings listed with --detail")
    parser.add_argument("--differences", type=int, default=20, help="mappings listed in Tolvane minus the floor")
    args = parser.parse_args()

    missing = [name for name in PROGRAMS
               if not os.access(os.path.join(APP_DIR if name == "Tolvane" else FLOOR_DIR, name), os.X_OK)]
    if missing:
        sys.exit("not built: " + ", ".join(missing) + " (cmake --build build --target Tolvane " +
                 " ".join(m for m in missing if m != "Tolvane") + ")")

    extra_env = {"GDK_GL": ""} if args.gl_probe else {}
    config = tempfile.mkdtemp(prefix="tolvane-floor-")
    results = collections.OrderedDict((name, []) for name in PROGRAMS)
    last_groups = {}
    try:
        for run in range(args.runs):
            for name in PROGRAMS:
                if name == "Tolvane":
                    write_alarms(config)  # the same file of 1,000 alarms for every start
                figures, groups, mapped_ms = measure(name, config, args.settle, args.detail, args.top, extra_env)
                figures["mapped ms"] = mapped_ms
                results[name].append(figures)
                last_groups[name] = groups
                when = "not caught" if mapped_ms is None else f"{mapped_ms:.0f} ms"
                print(f"round {run + 1} {name:<15} VmRSS {mib(figures['VmRSS'])}  "
                      f"Pss {mib(figures['Pss (smaps_rollup)'])}  RssAnon {mib(figures['RssAnon'])}  "
                      f"RssFile {mib(figures['RssFile'])}  RssShmem {mib(figures['RssShmem'])} MiB; "
                      f"mapped after {when}; tray icons {figures['tray icons docked']}", flush=True)
    finally:
        shutil.rmtree(config, ignore_errors=True)
    print_table(results, args.runs)
    print_differences(last_groups["floor_wx_tray"], last_groups["Tolvane"], args.differences)


if __name__ == "__main__":
    main()
