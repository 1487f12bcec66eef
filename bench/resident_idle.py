"""Measures the resident program as a user runs it, with 1,000 alarms (none due) on the GUI test
desktop (Xvfb, openbox, picom, trayer):

  - start to main window shown, over several fresh starts (launch to the X map of the main window);
  - then, with the window hidden in the tray, over a given time: CPU use, wake-ups (context
    switches, voluntary and not, summed over the program's threads) per minute and per thread
    name, resident memory, and where that memory lies (/proc/<pid>/smaps, grouped by mapping).

    python3 bench/resident_idle.py [seconds] [--starts N] [--top N] [--heaptrack FILE]

With --heaptrack FILE the idle program runs under heaptrack, which writes its profile to FILE
(heaptrack adds its own memory and time, so the other figures of such a run are not the
program's). The program is killed at the end, so the profile's "leaked" memory is the heap live
while idle: `heaptrack_print --print-leaks 1 FILE.zst`, or `python3 bench/heap_sites.py FILE.zst`.
"""
import argparse
import collections
import ctypes
import errno
import glob
import os
import re
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from alarm_punctuality import MapWatcher  # noqa: E402
from desktop import APP_DIR, Desktop, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="Alarm {n}" desc="" type="clock" h_start="{h}" m_start="{m}" s_start="0" '
         'h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="/nowhere/{n}.png" mask="Soft Circle" fade_in="1" display="1" fade_out="1"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')

MAIN_WINDOW_MIN_WIDTH = 100  # the toolkit keeps small unmapped helper windows of the same name


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def status_fields(path):
    values = {}
    with open(path) as f:
        for line in f:
            key, _, rest = line.partition(":")
            values[key] = rest.strip()
    return values


def kib(value):
    return int(value.split()[0])


def thread_switches(pid):
    """{tid: (thread name, voluntary + nonvoluntary context switches)}; each switch away from a
    thread is one time it ran and stopped, so an idle thread's count is its wake-ups."""
    threads = {}
    for task in glob.glob(f"/proc/{pid}/task/*"):
        try:
            with open(os.path.join(task, "comm")) as f:
                name = f.read().strip()
            fields = status_fields(os.path.join(task, "status"))
            threads[int(os.path.basename(task))] = (
                name, int(fields["voluntary_ctxt_switches"]) + int(fields["nonvoluntary_ctxt_switches"]))
        except (FileNotFoundError, ProcessLookupError, KeyError):
            pass  # the thread ended while being read
    return threads


def switches_between(before, after):
    """Per thread name: switches from `before` to `after`; a thread born since counts from zero."""
    by_name = collections.Counter()
    for tid, (name, count) in after.items():
        by_name[name] += count - before.get(tid, (name, 0))[1]
    return by_name


def mapping_group(path):
    if not path:
        return "[anon]"
    if path.startswith("["):
        return path.split(":")[0] + ("]" if ":" in path else "")
    return path


def smaps_groups(pid):
    """{group: Counter(size, rss, pss, private, shared, anon)} in KiB, one group per file mapped
    (a library's code, data and relocations together), [heap], [stack], [anon] and so on."""
    groups = collections.defaultdict(collections.Counter)
    counts = collections.Counter()
    current = None
    header = re.compile(r"^[0-9a-f]+-[0-9a-f]+ \S+ \S+ \S+ \S+\s*(.*)$")
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            match = header.match(line)
            if match:
                current = groups[mapping_group(match.group(1).strip())]
                counts[mapping_group(match.group(1).strip())] += 1
                continue
            key, _, rest = line.partition(":")
            if key in ("Size", "Rss", "Pss", "Anonymous"):
                current[key.lower() if key != "Anonymous" else "anon"] += kib(rest)
            elif key in ("Private_Clean", "Private_Dirty"):
                current["private"] += kib(rest)
            elif key in ("Shared_Clean", "Shared_Dirty"):
                current["shared"] += kib(rest)
    for name, count in counts.items():
        groups[name]["mappings"] = count
    return groups


# Families of mappings, first match wins: what one decision (drop a feature, load a library later)
# would keep out of memory together.
FAMILIES = [
    ("the program and its engine", r"/(Tolvane|libvemo_system\.so)$"),
    ("wxWidgets", r"/libwx_"),
    ("GStreamer and its plugins", r"/(libgst|gstreamer-1\.0/|liborc|libvorbis|libogg|libFLAC|libopus|libmpg123|"
                                  r"libsndfile|libpulse|libasound|libcdda|libgraphene|libdw|libelf|libunwind)"),
    ("TLS, crypto and HTTP (update check)", r"/(libcrypto|libssl|libgnutls|libcurl|libnettle|libhogweed|libgmp|"
                                            r"libssh|libnghttp2|librtmp|libldap|liblber|libkrb5|libk5crypto|"
                                            r"libgssapi|libidn2|libpsl|libbrotli|libsasl2|libtasn1|libp11-kit|"
                                            r"libunistring|libkeyutils|libcom_err|libkrb5support)"),
    ("GTK, GDK, ATK, Pango, Cairo and fonts", r"/(libgtk|libgdk|libatk|libatspi|libpango|libcairo|libharfbuzz|"
                                             r"libfreetype|libfontconfig|libfribidi|libpixman|libepoxy|"
                                             r"libthai|libdatrie|libgraphite2|libpng|libjpeg|libtiff|libwebp|"
                                             r"libdeflate|libLerc|libjbig|librsvg|libxml2|libcroco|"
                                             r"gdk-pixbuf|libwayland|libxkbcommon|libEGL|libGL|libGLdispatch|"
                                             r"libGLX|libgbm|libdrm|libcloudproviders|libtracker|libnotify)"
                                             r"|\.ttf$|\.otf$|\.pcf|fontconfig|\.cache$|gconv|locale|mime"),
    ("X11, xcb, the X shared-memory image", r"/(libX|libxcb|libxshmfence|libXau|libXdmcp|libICE|libSM)|^/SYSV"),
    ("GLib, GIO, GObject", r"/(libglib|libgio|libgobject|libgmodule|libgthread|libffi|libpcre|libmount|"
                           r"libselinux|libblkid|libz\.|libzstd|liblzma|libbz2|libsystemd|libcap|libgcrypt|"
                           r"libgpg-error|libdbus|liblz4|libexpat|libuuid|libbsd|libmd)"),
    ("C and C++ runtime", r"/(libc\.|libstdc\+\+|libm\.|libgcc_s|ld-linux|libpthread|libdl|librt|libresolv|"
                          r"libnss|libcrypt|libtinyxml)|^\[(stack|vdso|vvar|vvar_vclock|vsyscall)\]$"),
    ("[heap]", r"^\[heap\]$"),
    ("[anon]", r"^\[anon\]$"),
]


def family_of(path):
    return next((name for name, pattern in FAMILIES if re.search(pattern, path)), "everything else")


def family_totals(groups):
    """{family: Counter} in the order of FAMILIES, then "everything else"; and the mappings that
    fell into "everything else"."""
    totals = collections.OrderedDict((name, collections.Counter()) for name, _ in FAMILIES)
    totals["everything else"] = collections.Counter()
    others = []
    for path, g in groups.items():
        family = family_of(path)
        totals[family].update(g)
        if family == "everything else":
            others.append(path)
    return totals, others


def print_families(groups):
    totals, others = family_totals(groups)
    print(f"\n{'by family (MiB)':<40} {'rss':>6} {'private':>7} {'shared':>6} {'pss':>6} {'maps':>5}")
    for name, g in totals.items():
        print(f"{name:<40} {g['rss'] / 1024:6.1f} {g['private'] / 1024:7.1f} {g['shared'] / 1024:6.1f} "
              f"{g['pss'] / 1024:6.1f} {g['mappings']:5d}")
    if others:
        print("  everything else: " + ", ".join(os.path.basename(p) or p for p in sorted(others)))


def largest_anonymous(pid, count):
    """The largest anonymous mappings by resident size: buffers and arenas show up here, since
    malloc serves large blocks with mappings of their own."""
    found = []
    header = re.compile(r"^([0-9a-f]+)-([0-9a-f]+) (\S+) \S+ \S+ \S+\s*(.*)$")
    current = None
    with open(f"/proc/{pid}/smaps") as f:
        for line in f:
            match = header.match(line)
            if match:
                current = None
                if not match.group(4).strip():
                    current = {"size": (int(match.group(2), 16) - int(match.group(1), 16)) // 1024,
                               "perms": match.group(3), "rss": 0}
                    found.append(current)
            elif current is not None and line.startswith("Rss:"):
                current["rss"] = kib(line.partition(":")[2])
    return sorted(found, key=lambda m: -m["rss"])[:count]


def write_alarms(config):
    os.makedirs(os.path.join(config, "Tolvane"), exist_ok=True)
    hour_now = time.localtime().tm_hour
    # None of them due during the measurement: every hour but the current and the next.
    hours = [h for h in range(24) if h not in (hour_now, (hour_now + 1) % 24)]
    with open(os.path.join(config, "Tolvane", "alarms.xml"), "w") as f:
        f.write("<alarms>" + "".join(ALARM.format(n=n, h=hours[n % len(hours)], m=n % 60)
                                     for n in range(1000)) + "</alarms>")


def launch(desk, config, wrapper):
    if not wrapper:
        return desk.start_tolvane(config)
    env = dict(desk.env, XDG_CONFIG_HOME=config)
    log = open(os.path.join(desk.tmp, "tolvane-wrapped.out"), "w")
    process = subprocess.Popen(wrapper + [os.path.join(os.path.abspath(APP_DIR), "Tolvane")], env=env,
                               cwd=desk.tmp, stdout=log, stderr=subprocess.STDOUT)
    log.close()
    return process


def program_pid(process):
    """The Tolvane process itself: the one started, or a descendant of a wrapper."""
    def find(pid):
        try:
            with open(f"/proc/{pid}/comm") as f:
                if f.read().strip() == "Tolvane":
                    return pid
            children = []
            for task in glob.glob(f"/proc/{pid}/task/*/children"):
                with open(task) as f:
                    children += [int(c) for c in f.read().split()]
        except FileNotFoundError:
            return None
        for child in children:
            found = find(child)
            if found:
                return found
        return None
    return wait_for(lambda: find(process.pid), 30)


def start_and_show(desk, config, wrapper=None):
    """Starts the program; gives it and the seconds from launch to its main window's map."""
    watcher = MapWatcher(desk.display, b"Tolvane", min_width=MAIN_WINDOW_MIN_WIDTH)
    watcher.start()
    watcher.ready.wait(5)
    started = time.clock_gettime(time.CLOCK_REALTIME)
    app = launch(desk, config, wrapper)
    mapped = wait_for(lambda: watcher.maps, 60, interval=0.01)
    watcher.done.set()
    watcher.join(2)
    return app, (mapped[0][0] - started) if mapped else None


def main_window_id(desk):
    for wid in desk.window_ids("^Tolvane$"):
        out = desk.run(["xdotool", "getwindowgeometry", "--shell", wid])
        values = dict(line.split("=", 1) for line in out.split() if "=" in line)
        if int(values.get("WIDTH", 0)) >= MAIN_WINDOW_MIN_WIDTH:
            return wid
    return None


def spread(values, unit, digits=0):
    if not values:
        return "no measurement"
    f = f"%.{digits}f"
    return (f"min {f % min(values)}  median {f % statistics.median(values)}  max {f % max(values)} {unit}"
            f"  ({len(values)} runs)")


def print_memory(pid, top):
    status = status_fields(f"/proc/{pid}/status")
    rollup = status_fields(f"/proc/{pid}/smaps_rollup")
    print(f"resident memory: VmRSS {kib(status['VmRSS']) / 1024:.1f} MiB (peak VmHWM "
          f"{kib(status['VmHWM']) / 1024:.1f} MiB): anonymous {kib(status['RssAnon']) / 1024:.1f}, "
          f"file {kib(status['RssFile']) / 1024:.1f}, shmem {kib(status['RssShmem']) / 1024:.1f} MiB; "
          f"{status['Threads']} threads")
    private = kib(rollup["Private_Clean"]) + kib(rollup["Private_Dirty"])
    shared = kib(rollup["Shared_Clean"]) + kib(rollup["Shared_Dirty"])
    print(f"smaps_rollup: Rss {kib(rollup['Rss']) / 1024:.1f}  Pss {kib(rollup['Pss']) / 1024:.1f}  "
          f"private {private / 1024:.1f} (dirty {kib(rollup['Private_Dirty']) / 1024:.1f})  "
          f"shared {shared / 1024:.1f}  MiB")
    groups = smaps_groups(pid)
    print(f"\nlargest resident mappings (KiB), top {top} of {len(groups)}:")
    print(f"{'rss':>8} {'private':>8} {'shared':>8} {'pss':>8} {'size':>9} {'maps':>5}  mapping")
    for name, g in sorted(groups.items(), key=lambda item: -item[1]["rss"])[:top]:
        print(f"{g['rss']:8d} {g['private']:8d} {g['shared']:8d} {g['pss']:8d} {g['size']:9d} "
              f"{g['mappings']:5d}  {name}")
    libraries = [g for name, g in groups.items() if name.startswith("/")]
    print(f"all files mapped: rss {sum(g['rss'] for g in libraries) / 1024:.1f} MiB, private "
          f"{sum(g['private'] for g in libraries) / 1024:.1f} MiB; [heap] + [anon]: "
          f"{(groups['[heap]']['rss'] + groups['[anon]']['rss']) / 1024:.1f} MiB")
    print_families(groups)
    print("\nlargest anonymous mappings (KiB): " + ", ".join(
        f"{m['rss']}/{m['size']} {m['perms']}" for m in largest_anonymous(pid, 12)) + "  (resident/size)")


class ClockSetCounter(threading.Thread):
    """Counts the times the system clock is set (a step, not a slew): each one wakes the program by
    design, since its timer is armed on the wall clock. Some virtual machines step the clock in
    bursts, which would otherwise read as the program's own wake-ups."""

    def __init__(self):
        super().__init__(daemon=True)
        self.count = 0
        libc = ctypes.CDLL(None, use_errno=True)
        self._libc = libc
        self._fd = libc.timerfd_create(0, 0)  # CLOCK_REALTIME
        if self._fd < 0:
            raise OSError(ctypes.get_errno(), "timerfd_create")

    def _arm(self):
        # Absolute, a day ahead, cancelled when the clock is set.
        spec = (ctypes.c_long * 4)(0, 0, int(time.time()) + 86400, 0)
        self._libc.timerfd_settime(self._fd, 1 | 2, spec, None)  # TFD_TIMER_ABSTIME | CANCEL_ON_SET

    def run(self):
        self._arm()
        while True:
            try:
                os.read(self._fd, 8)
            except OSError as error:
                if error.errno != errno.ECANCELED:
                    return
                self.count += 1
            self._arm()



def add_status_notifier_tray(desk):
    """A session bus for the desktop's programs, with a stand-in tray on it."""
    bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1"], stdout=subprocess.PIPE,
                           text=True)
    desk.processes.append(bus)
    desk.env["DBUS_SESSION_BUS_ADDRESS"] = bus.stdout.readline().strip()
    host = subprocess.Popen(["/usr/bin/python3", os.path.join(os.path.dirname(__file__), "status_notifier_host.py")],
                            env=desk.env, stdout=subprocess.PIPE, text=True)
    desk.processes.append(host)
    if host.stdout.readline().strip() != "ready":
        raise RuntimeError("the stand-in tray did not start")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("seconds", nargs="?", type=float, default=300, help="idle time measured")
    parser.add_argument("--starts", type=int, default=5, help="fresh starts timed to the main window")
    parser.add_argument("--top", type=int, default=25, help="mappings listed")
    parser.add_argument("--heaptrack", metavar="FILE", help="run the idle program under heaptrack -o FILE")
    parser.add_argument("--status-notifier", action="store_true",
                        help="give the desktop a session bus with a StatusNotifierItem tray, so the program's "
                             "icon is an item on the bus instead of an XEmbed icon")
    args = parser.parse_args()

    config = tempfile.mkdtemp(prefix="tolvane-idle-")
    write_alarms(config)
    with Desktop() as desk:
        if args.status_notifier:
            add_status_notifier_tray(desk)
        shown = []
        for _ in range(args.starts):
            app, seconds = start_and_show(desk, config)
            if seconds is not None:
                shown.append(seconds * 1000)
            stop(app)
            write_alarms(config)  # a killed program saved nothing, but start from the same file anyway
        print(f"start to main window shown (1,000 alarms): {spread(shown, 'ms')}")

        wrapper = ["heaptrack", "-o", os.path.abspath(args.heaptrack)] if args.heaptrack else None
        app, seconds = start_and_show(desk, config, wrapper)
        pid = program_pid(app)
        if seconds is not None:
            print(f"start to main window shown, idle run{' (under heaptrack)' if wrapper else ''}: "
                  f"{seconds * 1000:.0f} ms")
        wid = wait_for(lambda: main_window_id(desk), 10)
        desk.run(["xdotool", "windowactivate", "--sync", wid])
        desk.run(["xdotool", "key", "alt+F4"])  # hides it in the tray
        hidden = wait_for(lambda: main_window_id(desk) is None, 10)
        print(f"window hidden in the tray: {bool(hidden)}")
        time.sleep(3)

        first_cpu, first_threads = cpu_seconds(pid), thread_switches(pid)
        minutes = []
        clock_sets = ClockSetCounter()
        clock_sets.start()
        last_sets = 0
        last_cpu, last_threads, last_time = first_cpu, first_threads, time.monotonic()
        end = last_time + args.seconds
        while time.monotonic() < end - 0.5:
            time.sleep(min(60, end - time.monotonic()))
            now, cpu, threads = time.monotonic(), cpu_seconds(pid), thread_switches(pid)
            minutes.append((now - last_time, cpu - last_cpu, sum(switches_between(last_threads, threads).values()),
                            clock_sets.count - last_sets))
            last_cpu, last_threads, last_time, last_sets = cpu, threads, now, clock_sets.count
        used = last_cpu - first_cpu
        per_name = switches_between(first_threads, last_threads)
        total = sum(per_name.values())
        elapsed = sum(m[0] for m in minutes)

        print(f"idle CPU over {elapsed:.0f} s: {used:.2f} s = {100 * used / elapsed:.3f}% of one core")
        print(f"wake-ups (context switches, all threads) over {elapsed:.0f} s: {total} = "
              f"{60 * total / elapsed:.1f} a minute")
        print("  per period: " + ", ".join(f"{w} in {s:.0f} s ({100 * c / s:.2f}% CPU, clock set {k} times)"
                                           for s, c, w, k in minutes))
        if clock_sets.count:
            print(f"  the system set the clock {clock_sets.count} times meanwhile; each set wakes the program "
                  "once, by design")
        print("  per thread name (a minute): " + ", ".join(
            f"{name} {60 * count / elapsed:.1f}" for name, count in per_name.most_common()))
        print_memory(pid, args.top)

        if wrapper:
            # Killed outright, so the profile ends on the idle program: what it calls "leaked" is
            # everything live then, not what a shut-down forgot to free.
            os.kill(pid, signal.SIGKILL)
            app.wait(60)
        stop(app)
    shutil.rmtree(config, ignore_errors=True)


if __name__ == "__main__":
    main()
