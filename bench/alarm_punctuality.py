"""How punctually a due alarm shows and sounds: the real Tolvane on the test desktop with one alarm
(a 640x480 picture, the "Soft Circle" mask, a two-second sound), its wall clock faked so that the
alarm's minute begins a few seconds after start. Each run starts a fresh program and measures,
from the start of the due minute on the program's own clock:

  visible when the screen's centre first shows the picture (the screen read in a tight loop from
          a little before the minute: what a user sees, after the compositor has drawn it)
  window  when the window manager maps the alarm window (X MapNotify on the root window); a
          program that keeps the window mapped and invisible ahead of the minute maps it early
  sound   when the first audio buffer after play() reaches the sink (VEMO_AUDIO_TRACE), with
          VEMO_AUDIO_SINK=fakesink keeping to the pipeline clock as a sound card would

    python3 bench/alarm_punctuality.py [--runs N] [--lead SECONDS]

The clock is faked with libfaketime's offset form (FAKETIME="+D", whole seconds), so the program's
wall clock is exactly the real one plus D; the absolute form ("@start") would start counting at
the moment the library loads, which the bench only knows to within the process start. The X event
is stamped with the real clock by the watcher here and moved onto the program's clock by adding D;
the trace line is written inside the program, where libfaketime also fakes clock_gettime, so it is
on the program's clock already (checked on every run: a line on the real clock would be D away).
"""
import argparse
import ctypes
import datetime
import math
import os
import select
import shutil
import statistics
import subprocess
import sys
import tempfile
import threading
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from desktop import APP_DIR, Desktop, _x11, fake_clock_env, forget_fake_clock, stop, wait_for  # noqa: E402

ALARM = ('<alarms><alarm version="1" name="Punctual" desc="" type="clock" h_start="{h}" m_start="{m}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="Soft Circle" fade_in="{fade_in}" display="1" fade_out="1"/>'
         '<audio version="1" media="{sound}" fade_in="0" fade_out="0" start="0" duration="0"/>'
         '</effect></alarm></alarms>')

MAP_NOTIFY = 19
SUBSTRUCTURE_NOTIFY_MASK = 1 << 19
# The alarm window is named after the alarm it shows.
ALARM_WINDOW_NAME = b"Alarm: Punctual"


class MapWatcher(threading.Thread):
    """Stamps every window mapped on the root window (a top-level window or the window manager's
    frame around one) with CLOCK_REALTIME as soon as the event arrives, and keeps those whose own
    name, or a child's name, is the one wanted (the alarm window's unless told otherwise). A frame's map is the moment its client becomes
    viewable; the client's own map, inside the still unmapped frame, comes just before it."""

    def __init__(self, display_name, name=ALARM_WINDOW_NAME, min_width=0):
        super().__init__(daemon=True)
        self.display_name = display_name
        self.wanted = name
        self.min_width = min_width
        self.maps = []  # (real time, window id)
        self.ready = threading.Event()
        self.done = threading.Event()

    def _setup(self, x11):
        x11.XSelectInput.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_long]
        x11.XConnectionNumber.argtypes = [ctypes.c_void_p]
        x11.XPending.argtypes = [ctypes.c_void_p]
        x11.XNextEvent.argtypes = [ctypes.c_void_p, ctypes.c_void_p]
        x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        x11.XFetchName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_char_p)]
        x11.XQueryTree.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong),
                                   ctypes.POINTER(ctypes.c_ulong), ctypes.POINTER(ctypes.POINTER(ctypes.c_ulong)),
                                   ctypes.POINTER(ctypes.c_uint)]
        x11.XFree.argtypes = [ctypes.c_void_p]
        x11.XGetGeometry.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.POINTER(ctypes.c_ulong)] + [
            ctypes.POINTER(ctypes.c_int)] * 2 + [ctypes.POINTER(ctypes.c_uint)] * 4

    def _width(self, x11, display, window):
        root, x, y = ctypes.c_ulong(), ctypes.c_int(), ctypes.c_int()
        width, height, border, depth = ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint(), ctypes.c_uint()
        if not x11.XGetGeometry(display, window, ctypes.byref(root), ctypes.byref(x), ctypes.byref(y),
                                ctypes.byref(width), ctypes.byref(height), ctypes.byref(border), ctypes.byref(depth)):
            return 0
        return width.value

    def _is_wanted(self, x11, display, window, depth=2):
        name = ctypes.c_char_p()
        if x11.XFetchName(display, window, ctypes.byref(name)) and name.value is not None:
            found = name.value == self.wanted
            x11.XFree(name)
            if found:
                return True
        if depth == 0:
            return False
        root, parent, count = ctypes.c_ulong(), ctypes.c_ulong(), ctypes.c_uint()
        children = ctypes.POINTER(ctypes.c_ulong)()
        if not x11.XQueryTree(display, window, ctypes.byref(root), ctypes.byref(parent), ctypes.byref(children),
                              ctypes.byref(count)):
            return False
        ids = [children[i] for i in range(count.value)]
        if children:
            x11.XFree(children)
        return any(self._is_wanted(x11, display, child, depth - 1) for child in ids)

    def run(self):
        x11 = _x11()
        self._setup(x11)
        display = x11.XOpenDisplay(self.display_name.encode())
        x11.XSelectInput(display, x11.XDefaultRootWindow(display), SUBSTRUCTURE_NOTIFY_MASK)
        x11.XSync(display, 0)
        self.ready.set()
        fd = x11.XConnectionNumber(display)
        event = (ctypes.c_long * 24)()
        try:
            while not self.done.is_set():
                if not x11.XPending(display):
                    select.select([fd], [], [], 0.1)
                    continue
                x11.XNextEvent(display, event)
                seen = time.clock_gettime(time.CLOCK_REALTIME)
                if event[0] & 0xFFFFFFFF != MAP_NOTIFY:
                    continue
                window = event[5] & 0xFFFFFFFFFFFFFFFF  # XMapEvent.window
                if self._is_wanted(x11, display, window) and (
                        self.min_width == 0 or self._width(x11, display, window) >= self.min_width):
                    self.maps.append((seen, window))
        finally:
            x11.XCloseDisplay(display)


def watcher_delay(desk, count=20):
    """How late the watcher stamps a map: an override-redirect window of our own (no window manager
    in between) is mapped `count` times; each delay runs from just before XMapWindow to the stamp."""
    x11 = _x11()
    watcher = MapWatcher(desk.display, b"Bench Probe")
    watcher.start()
    watcher.ready.wait(5)
    x11.XCreateWindow.restype = ctypes.c_ulong
    x11.XCreateWindow.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_uint, ctypes.c_int, ctypes.c_uint, ctypes.c_void_p,
                                  ctypes.c_ulong, ctypes.c_void_p]
    x11.XStoreName.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_char_p]
    for call in ("XMapWindow", "XUnmapWindow", "XDestroyWindow"):
        getattr(x11, call).argtypes = [ctypes.c_void_p, ctypes.c_ulong]
    x11.XFlush.argtypes = [ctypes.c_void_p]
    display = x11.XOpenDisplay(desk.display.encode())
    attributes = (ctypes.c_long * 15)()
    attributes[11] = 1  # XSetWindowAttributes.override_redirect
    window = x11.XCreateWindow(display, x11.XDefaultRootWindow(display), 0, 0, 64, 64, 0, 0, 1, None,
                               1 << 9, attributes)  # CWOverrideRedirect
    x11.XStoreName(display, window, b"Bench Probe")
    delays = []
    for _ in range(count):
        before = time.clock_gettime(time.CLOCK_REALTIME)
        x11.XMapWindow(display, window)
        x11.XFlush(display)
        wait_for(lambda: len(watcher.maps) > len(delays), 2, interval=0.005)
        if len(watcher.maps) > len(delays):
            delays.append((watcher.maps[len(delays)][0] - before) * 1000)
        x11.XUnmapWindow(display, window)
        x11.XFlush(display)
        time.sleep(0.05)
    x11.XDestroyWindow(display, window)
    x11.XCloseDisplay(display)
    watcher.done.set()
    watcher.join(2)
    return delays


class PixelWatcher(threading.Thread):
    """Reads the screen's centre pixel over and over from `start` (real clock) on, and stamps the
    first reading that differs from the one taken at `start`."""

    def __init__(self, display_name, start, timeout):
        super().__init__(daemon=True)
        self.display_name, self.start_at, self.timeout = display_name, start, timeout
        self.changed = None
        self.reads = 0

    def run(self):
        x11 = _x11()
        display = x11.XOpenDisplay(self.display_name.encode())
        if not display:
            return
        root = x11.XDefaultRootWindow(display)

        def centre():
            image = x11.XGetImage(display, root, 960, 540, 1, 1, ~0, 2)
            try:
                return ctypes.string_at(image.contents.data, 4)
            finally:
                image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))

        try:
            while time.time() < self.start_at:
                time.sleep(0.005)
            before = centre()
            end = self.start_at + self.timeout
            while time.time() < end:
                now_pixel = centre()
                stamp = time.time()
                self.reads += 1
                if now_pixel != before:
                    self.changed = stamp
                    return
        finally:
            x11.XCloseDisplay(display)


def make_media(folder):
    image = os.path.join(folder, "picture.png")
    subprocess.run(["convert", "-size", "640x480", "gradient:#20C040-#2040C0", image], check=True)
    sound = os.path.join(folder, "tone.ogg")
    subprocess.run(["sox", "-n", "-r", "44100", "-c", "2", sound, "synth", "2", "sine", "440"], check=True)
    return image, sound


def trace_lines(path):
    """The audio trace's lines as {what: seconds}, the first of each kind."""
    found = {}
    if os.path.exists(path):
        with open(path) as f:
            for line in f:
                what, _, stamp = line.partition(" ")
                found.setdefault(what, float(stamp))
    return found


def one_run(desk, media, lead, fade_in=0):
    image, sound = media
    config = tempfile.mkdtemp(prefix="tolvane-punctual-")
    os.makedirs(os.path.join(config, "Tolvane"))
    trace = os.path.join(config, "audio.trace")
    # The program's due minute, on its faked clock: a whole minute well away from now, so nothing
    # else of the real day is involved; the real moment it corresponds to is `lead` seconds ahead.
    real_due = math.floor(time.time()) + lead
    due = (real_due // 60 + 180) * 60
    offset = due - real_due  # program clock = real clock + offset, exactly
    local = time.localtime(due)
    with open(os.path.join(config, "Tolvane", "alarms.xml"), "w") as f:
        f.write(ALARM.format(h=local.tm_hour, m=local.tm_min, image=image, sound=sound, fade_in=fade_in))
    env = fake_clock_env(datetime.datetime.fromtimestamp(due - lead))  # the preload and its settings
    env["FAKETIME"] = "%+d" % offset
    env.update(VEMO_AUDIO_SINK="fakesink", VEMO_AUDIO_TRACE=trace,
               # Warnings and errors of the media framework, read when a run does not ring.
               GST_DEBUG="*:2", GST_DEBUG_NO_COLOR="1", GST_DEBUG_FILE=os.path.join(config, "gstreamer.log"))

    watcher = MapWatcher(desk.display)
    watcher.start()
    watcher.ready.wait(5)
    pixels = PixelWatcher(desk.display, real_due - 0.3, 10)
    pixels.start()
    launched = time.time()
    app = desk.start_tolvane(config, extra_env=env)
    try:
        shown = wait_for(lambda: desk.window_ids("^Tolvane$"), 30, interval=0.02)
        up = time.time()
        got = wait_for(lambda: watcher.maps and "first_buffer" in trace_lines(trace),
                       lead + 20, interval=0.05)
        time.sleep(0.2)
    finally:
        watcher.done.set()
        watcher.join(2)
        pixels.join(12)
        stop(app)
        forget_fake_clock(app)
    result = {"up_before_due": real_due - up if shown else None, "start_ms": (up - launched) * 1000}
    if got:
        # A window kept mapped and invisible ahead of the minute was mapped seconds earlier, which
        # is what this figure then says; "visible" is the one that counts for a user.
        result["window"] = (watcher.maps[0][0] + offset - due) * 1000
        result["maps"] = len(watcher.maps)
        if pixels.changed is not None:
            result["visible"] = (pixels.changed + offset - due) * 1000
        stamp = trace_lines(trace)["first_buffer"]
        if abs(stamp - due) > abs(stamp + offset - due):
            # Written on the real clock after all: move it onto the program's.
            stamp += offset
            result["trace_clock"] = "real"
        result["sound"] = (stamp - due) * 1000
    else:
        # Keep what the program wrote, so a run that did not ring can be read afterwards.
        shutil.copy(app.output_path, os.path.join(config, "program-output.txt"))
        result["kept"] = config
        result["missing"] = ", ".join(
            what for what, seen in (("no map seen", watcher.maps),
                                    ("play() never called", "play" in trace_lines(trace)),
                                    ("no buffer reached the sink", "first_buffer" in trace_lines(trace)))
            if not seen)
        return result
    shutil.rmtree(config, ignore_errors=True)
    return result


def summary(name, values, what="runs"):
    if not values:
        return f"{name:<26} no measurement"
    return (f"{name:<26} min {min(values):8.1f}  median {statistics.median(values):8.1f}  "
            f"max {max(values):8.1f} ms  ({len(values)} {what})")


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--runs", type=int, default=10)
    parser.add_argument("--lead", type=int, default=5, help="real seconds from start to the due minute")
    # Without a fade-in the picture shows at full strength at once, so "visible" is its arrival;
    # with one, its first frames are all but transparent by design.
    parser.add_argument("--fade-in", type=int, default=0, help="the alarm's fade-in in seconds")
    args = parser.parse_args()
    media_dir = tempfile.mkdtemp(prefix="tolvane-media-")
    media = make_media(media_dir)
    windows, sounds, gaps, visibles = [], [], [], []
    print(f"program: {os.path.abspath(APP_DIR)}/Tolvane")
    with Desktop() as desk:
        print(summary("watcher's own delay", watcher_delay(desk), "maps of a probe window"))
        for run in range(1, args.runs + 1):
            r = one_run(desk, media, args.lead, args.fade_in)
            late = r["up_before_due"] is None or r["up_before_due"] < 1
            line = f"run {run:2d}: main window {r['start_ms']:6.0f} ms after launch"
            if "window" in r:
                line += f"; picture visible {r.get('visible', float('nan')):+8.1f} ms"
                line += f", alarm window mapped {r['window']:+8.1f} ms ({r['maps']} maps)"
                line += f", first sound buffer {r['sound']:+8.1f} ms"
                line += " (trace on the real clock)" if r.get("trace_clock") else ""
                if not late:
                    windows.append(r["window"])
                    sounds.append(r["sound"])
                    if "visible" in r:
                        visibles.append(r["visible"])
                        gaps.append(r["sound"] - r["visible"])
            else:
                line += "; the alarm did not show or sound: %s (kept: %s)" % (r.get("missing"), r.get("kept"))
            if late:
                line += "; not counted: the program was not up a second before the minute"
            print(line, flush=True)
    shutil.rmtree(media_dir, ignore_errors=True)
    print("from the start of the due minute on the program's clock:")
    print(summary("picture visible", visibles))
    print(summary("alarm window mapped", windows))
    print(summary("first sound buffer", sounds))
    print(summary("sound after picture", gaps))


if __name__ == "__main__":
    main()
