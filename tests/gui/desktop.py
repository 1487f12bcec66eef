"""A private test desktop for the real programs: Xvfb at 1920x1080 with a window manager
(openbox), a compositor (picom, so per-pixel alpha is real) and a tray host (trayer).

    with Desktop() as desk:
        app = desk.start_tolvane(config_home)
        desk.screenshot("shot.png")
"""
import ctypes
import ctypes.util
import glob
import os
import re
import shutil
import signal
import subprocess
import tempfile
import unittest
import time

APP_DIR = os.environ.get("TOLVANE_APP_DIR", os.path.join(os.path.dirname(__file__), "../../build/app"))
SCREEN_W, SCREEN_H = 1920, 1080


def wait_for(predicate, timeout, interval=0.05):
    """Polls until predicate() is truthy; gives its last value (falsy on time-out)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


def wait_for_steady(get, timeout, interval=0.05):
    """Polls get() until two reads in a row give the same truthy value, e.g. a measurement taken
    off the screen once drawing has finished; gives the last value (falsy on time-out)."""
    deadline = time.monotonic() + timeout
    last = get()
    while True:
        time.sleep(interval)
        value = get()
        if (value and value == last) or time.monotonic() > deadline:
            return value if value == last else None
        last = value


def wait_for_value(get, expected, timeout, interval=0.05):
    """Polls get() until it gives `expected`; gives its last value, for the assertion's message."""
    value = None

    def matches():
        nonlocal value
        value = get()
        return value == expected
    wait_for(matches, timeout, interval)
    return value


def wait_for_file(path, timeout):
    return wait_for(lambda: os.path.exists(path), timeout)


def _latest_layout_audit(path, title):
    """The last audit of the window titled `title` in a TOLVANE_LAYOUT_AUDIT file: its "clipped"
    lines, or None while that window has not been audited. Each audit writes its "clipped" lines
    and then its "audited <title> <size> (<n> clipped)" line."""
    try:
        with open(path, encoding="utf-8", errors="replace") as audit:
            lines = audit.read().splitlines()
    except FileNotFoundError:
        return None
    latest, block = None, []
    audited = re.compile(r"audited %s \d+x\d+ \(\d+ clipped\)$" % re.escape(title))
    for line in lines:
        if line.startswith("audited "):
            if audited.match(line):
                latest = [clipped for clipped in block if clipped.startswith("clipped %s: " % title)]
            block = []
        else:
            block.append(line)
    return latest


def layout_audit_problems(path, title, timeout=10):
    """Waits for the program (started with TOLVANE_LAYOUT_AUDIT=path) to have audited the window
    titled `title` and gives what its latest audit found: the controls that stick out of their
    parent or are smaller than their text needs; an empty list when nothing is clipped. A window
    is audited after each show and resize, so call this once it has reached the state to check."""
    if wait_for(lambda: _latest_layout_audit(path, title) is not None, timeout) is False:
        raise AssertionError("the window %r was never audited (%s)" % (title, path))
    # A window still settling is audited again: take the audit once the file stops growing.
    wait_for_steady(lambda: os.path.getsize(path), 2, interval=0.2)
    return _latest_layout_audit(path, title)


class _XImage(ctypes.Structure):
    _fields_ = [("width", ctypes.c_int), ("height", ctypes.c_int), ("xoffset", ctypes.c_int),
                ("format", ctypes.c_int), ("data", ctypes.POINTER(ctypes.c_char)), ("byte_order", ctypes.c_int),
                ("bitmap_unit", ctypes.c_int), ("bitmap_bit_order", ctypes.c_int), ("bitmap_pad", ctypes.c_int),
                ("depth", ctypes.c_int), ("bytes_per_line", ctypes.c_int), ("bits_per_pixel", ctypes.c_int),
                ("red_mask", ctypes.c_ulong), ("green_mask", ctypes.c_ulong), ("blue_mask", ctypes.c_ulong),
                ("obdata", ctypes.c_void_p), ("create_image", ctypes.c_void_p),
                ("destroy_image", ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_void_p))]


_X11 = None


def _x11():
    """libX11 through ctypes, for what no command-line tool answers (who owns a selection) or
    answers slowly (a few pixels of the screen: `import` copies the whole screen each time)."""
    global _X11
    if _X11 is None:
        x11 = ctypes.CDLL(ctypes.util.find_library("X11"))
        x11.XOpenDisplay.restype = ctypes.c_void_p
        x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x11.XInternAtom.restype = ctypes.c_ulong
        x11.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x11.XGetSelectionOwner.restype = ctypes.c_ulong
        x11.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        x11.XDefaultRootWindow.restype = ctypes.c_ulong
        x11.XDefaultRootWindow.argtypes = [ctypes.c_void_p]
        x11.XGetImage.restype = ctypes.POINTER(_XImage)
        x11.XGetImage.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_int, ctypes.c_uint,
                                  ctypes.c_uint, ctypes.c_ulong, ctypes.c_int]
        x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        _X11 = x11
    return _X11


def fake_clock_env(start, speed=1):
    """Environment that starts the program's wall clock at `start` (a datetime), running on from
    there at the real pace, or `speed` times faster. Only time() and the other wall-clock calls are
    shifted: the monotonic clock, which the toolkit's and the media player's timers use, stays real."""
    library = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    if not library:
        raise RuntimeError("libfaketime is missing (Debian package faketime)")
    faked = start.strftime("@%Y-%m-%d %H:%M:%S") + (" x%d" % speed if speed != 1 else "")
    return {"LD_PRELOAD": library[0], "FAKETIME": faked, "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


# Where locale_env compiles locales: the build's folder under ctest (kept between runs), else a
# temporary one of this user's.
LOCALE_DIR = os.environ.get("TOLVANE_TEST_LOCALES") or os.path.join(tempfile.gettempdir(),
                                                                    "tolvane-test-locales-%d" % os.getuid())


def locale_env(name):
    """Environment that runs a program in the locale `name` ("de_DE"), in UTF-8. The test machine
    may ship only the C locale, so it is compiled with localedef into LOCALE_DIR (once; the
    program finds it through LOCPATH). Skips the test when localedef is not installed."""
    target = os.path.join(LOCALE_DIR, name + ".UTF-8")
    if not os.path.exists(os.path.join(target, "LC_TIME")):
        if shutil.which("localedef") is None:
            raise unittest.SkipTest("localedef is not installed (Debian: package locales), so %s cannot be made" % name)
        os.makedirs(LOCALE_DIR, exist_ok=True)
        # Compiled aside and renamed into place, so a parallel run never sees half a locale;
        # localedef ends with 1 after mere warnings, so the compiled LC_TIME decides.
        staging = tempfile.mkdtemp(prefix=".staging-%s-" % name, dir=LOCALE_DIR)
        shutil.rmtree(staging)
        subprocess.run(["localedef", "-i", name, "-f", "UTF-8", staging], capture_output=True)
        if os.path.exists(os.path.join(staging, "LC_TIME")):
            try:
                os.rename(staging, target)
            except OSError:
                pass  # made meanwhile by another run
        shutil.rmtree(staging, ignore_errors=True)
        if not os.path.exists(os.path.join(target, "LC_TIME")):
            raise AssertionError("localedef did not make %s in %s" % (name, LOCALE_DIR))
    full = name + ".UTF-8"
    return {"LOCPATH": LOCALE_DIR, "LANG": full, "LC_ALL": full}


def designed_time_text(hour, minute):
    """A time of day as Tolvane shows it without a locale (C): the designed 12-hour "06:05 PM"."""
    return "%02d:%02d %s" % (hour % 12 or 12, minute, "PM" if hour >= 12 else "AM")


def forget_fake_clock(process):
    """Removes the shared memory and semaphore libfaketime leaves behind for a process."""
    for name in ("faketime_shm_%d", "sem.faketime_sem_%d"):
        try:
            os.remove(os.path.join("/dev/shm", name % process.pid))
        except FileNotFoundError:
            pass


class Desktop:
    def __init__(self, window_manager=True, compositor=True, tray=True):
        self.want = (window_manager, compositor, tray)
        self.processes = []
        self.display = None
        self.env = None
        self.tmp = None

    def __enter__(self):
        try:
            return self._bring_up()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    def _bring_up(self):
        self.tmp = tempfile.mkdtemp(prefix="tolvane-desk-")
        self.display = self._start_x_server()
        self.env = dict(os.environ, DISPLAY=self.display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                        VEMO_AUDIO_SINK=os.environ.get("VEMO_AUDIO_SINK", "fakesink"))
        self.env.pop("WAYLAND_DISPLAY", None)
        # No session bus: the tray is this desktop's XEmbed one, whatever bus the caller's
        # session may have.
        self.env.pop("DBUS_SESSION_BUS_ADDRESS", None)
        runtime = os.path.join(self.tmp, "runtime")
        os.mkdir(runtime, 0o700)
        self.env["XDG_RUNTIME_DIR"] = runtime
        window_manager, compositor, tray = self.want
        # Each part is ready once it owns its selection: programs look for the compositor (for
        # windows with alpha) and the tray (for their icon) when they start.
        if window_manager:
            self._start(["openbox", "--sm-disable"])
            self._wait_ready("openbox", lambda: self.selection_owned("WM_S0") and self.run(
                ["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).find("window id") >= 0)
        if compositor:
            # Tests compare the screen with a first look at the bare desktop: that look must
            # already be the compositor's (it paints the background a grey of its own).
            centre = (SCREEN_W // 2, SCREEN_H // 2, 1, 1)
            bare = self.grab(*centre)
            self._start(["picom", "--backend", "xrender", "--no-fading-openclose"])
            self._wait_ready("picom", lambda: self.selection_owned("_NET_WM_CM_S0") and self.grab(*centre) != bare)
        if tray:
            self._start(["trayer", "--edge", "top", "--align", "right", "--width", "10", "--height", "24"])
            # Its panel is not waited for to show: on a desktop started right after the main
            # window tests it sometimes never maps (the tests that use the tray check its icon).
            self._wait_ready("trayer", lambda: self.selection_owned("_NET_SYSTEM_TRAY_S0") and self.window_ids(
                "^panel$", visible=False), lambda: "tray selection owned: %s, panel windows: %s" % (
                self.selection_owned("_NET_SYSTEM_TRAY_S0"), self.window_ids("^panel$", visible=False)))
        return self

    def _start_x_server(self):
        """Starts Xvfb; gives its display name. Desktops started in namespaces of their own share
        /tmp with this one, yet their lock files do not always keep a number taken (two servers
        on :0 were seen, each replacing the other's socket file): the search starts at a number
        of this process's own instead of at 0."""
        first = 100 + os.getpid() % 800
        for number in range(first, first + 20):
            read_fd, write_fd = os.pipe()
            xvfb = subprocess.Popen(
                ["Xvfb", ":%d" % number, "-displayfd", str(write_fd), "-screen", "0", "%dx%dx24" % (SCREEN_W, SCREEN_H),
                 "+extension", "Composite", "-nolisten", "tcp", "-noreset"],
                pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_fd)
            with os.fdopen(read_fd) as pipe:
                started = pipe.readline().strip()
            if started:
                self.processes.append(xvfb)
                return ":" + started
            xvfb.wait()  # that number is taken
        raise RuntimeError("Xvfb did not start")

    def _wait_ready(self, name, predicate, detail=lambda: ""):
        if not wait_for(predicate, 20):
            code = self.processes[-1].poll()
            raise RuntimeError("%s did not come up on the test desktop %s (%s) %s" % (
                name, self.display, "still running" if code is None else "ended with %d" % code, detail()))

    def _start(self, argv):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def run(self, argv, check=False):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check)
        return result.stdout

    def _xlib(self, question):
        """question(libX11, connection) on a connection of its own (none is kept open: a test may
        end the X server on purpose)."""
        x11 = _x11()
        display = x11.XOpenDisplay(self.display.encode())
        if not display:
            raise RuntimeError("cannot connect to " + self.display)
        try:
            return question(x11, display)
        finally:
            x11.XCloseDisplay(display)

    def selection_owned(self, name):
        return self._xlib(lambda x11, display: x11.XGetSelectionOwner(
            display, x11.XInternAtom(display, name.encode(), 0)) != 0)

    # ---- windows ----

    def window_ids(self, name, visible=True):
        """Ids of the windows whose title matches the regular expression `name`."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        return self.run(argv).split()

    def geometry(self, window):
        """The window's inside on the screen: x, y, width, height (no frame)."""
        # xwininfo's absolute corner; xdotool's counts a reparenting frame's offset twice.
        values = {}
        for line in self.run(["xwininfo", "-id", str(window)]).splitlines():
            key, _, value = line.strip().partition(":")
            values[key] = value.strip()
        return tuple(int(values.get(key, 0)) for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                                         "Height"))

    def wait_window(self, name, present=True, timeout=10):
        """Waits for a window of that title to show (gives its ids) or for all of them to go (True)."""
        def found():
            ids = self.window_ids(name)
            return ids if present else not ids
        return wait_for(found, timeout)

    def active_window(self):
        return self.run(["xdotool", "getactivewindow"]).strip()

    def active_window_name(self):
        window = self.active_window()
        return self.run(["xdotool", "getwindowname", window]).strip() if window else ""

    def activate(self, window, timeout=5):
        """Brings the window to the front and waits until the window manager has made it active."""
        self.run(["xdotool", "windowactivate", "--sync", window])
        return wait_for(lambda: self.active_window() == str(int(window, 0)), timeout)

    def confirm_exit(self, do_not_ask_again=False, timeout=10):
        """Answers Tolvane's warning on Exit (alarms will not ring while it is not running) as a
        user does: Exit, after ticking "Do not ask again" with its key when asked to."""
        box = self.wait_window("^Exit Tolvane$", timeout=timeout)
        if not box:
            raise AssertionError("Exit did not warn that alarms will not ring")
        self.activate(box[0])
        if do_not_ask_again:
            self.run(["xdotool", "key", "alt+d"])
        self.run(["xdotool", "key", "Return"])

    def change_preferences(self, main_window, keys, timeout=10):
        """Opens Preferences from the main window with Ctrl+, and presses `keys` in it (the check
        boxes' underlined letters, say), then OK with its key."""
        self.activate(main_window)
        self.run(["xdotool", "key", "ctrl+comma"])
        dialog = self.wait_window("^Preferences$", timeout=timeout)
        if not dialog:
            raise AssertionError("Ctrl+, did not open Preferences")
        self.activate(dialog[0])
        self.run(["xdotool", "key"] + list(keys) + ["alt+o"])
        if not self.wait_window("^Preferences$", present=False, timeout=timeout):
            raise AssertionError("OK did not close Preferences")

    def popup_ids(self):
        """The visible pop-up windows (menus, drop-down lists): the window manager does not frame
        these, so they are top-level windows that ask not to be managed."""
        popups = []
        for window in self.run(["xdotool", "search", "--onlyvisible", "--maxdepth", "1", "--name", ""]).split():
            info = self.run(["xwininfo", "-id", window])
            corner = re.search(r"Absolute upper-left X:\s+(-?\d+).*Absolute upper-left Y:\s+(-?\d+)", info, re.S)
            # The window manager keeps a tiny one of its own off the screen.
            if "Override Redirect State: yes" in info and corner and min(int(v) for v in corner.groups()) >= 0:
                popups.append(window)
        return popups

    # ---- input ----

    def move_pointer(self, x, y):
        """Moves the pointer there and waits until it is there. (xdotool's own wait never ends
        when the pointer is already in place.)"""
        if self.pointer() != (x, y):
            self.run(["xdotool", "mousemove", "--sync", str(x), str(y)])

    def pointer(self):
        where = dict(line.split("=", 1) for line in self.run(["xdotool", "getmouselocation", "--shell"]).split())
        return int(where["X"]), int(where["Y"])

    # ---- the screen ----

    def grab(self, x, y, width, height):
        """The raw RGB bytes of a screen rectangle, as it shows now (what `import -window root`
        would read there)."""
        def read(x11, display):
            image = x11.XGetImage(display, x11.XDefaultRootWindow(display), x, y, width, height, ~0, 2)  # ZPixmap
            if not image:
                raise RuntimeError("cannot read the screen at %d, %d" % (x, y))
            try:
                info = image.contents
                if info.bits_per_pixel != 32 or info.byte_order != 0:
                    raise RuntimeError("unexpected screen format")
                words = ctypes.string_at(info.data, info.bytes_per_line * height)
                if info.bytes_per_line != width * 4:
                    words = b"".join(words[row * info.bytes_per_line:row * info.bytes_per_line + width * 4]
                                     for row in range(height))
            finally:
                image.contents.destroy_image(ctypes.cast(image, ctypes.c_void_p))
            rgb = bytearray(width * height * 3)
            # Little-endian words of 0x00RRGGBB: blue, green, red, pad.
            rgb[0::3], rgb[1::3], rgb[2::3] = words[2::4], words[1::4], words[0::4]
            return bytes(rgb)
        return self._xlib(read)

    def wait_for_change(self, rect, before, timeout=10):
        """Waits until the screen rectangle no longer shows `before` (an earlier grab of it)."""
        return wait_for(lambda: self.grab(*rect) != before, timeout)

    def start_tolvane(self, config_home, app_dir=APP_DIR, extra_env=None):
        env = dict(self.env, XDG_CONFIG_HOME=str(config_home))
        env.update(extra_env or {})
        # Output goes to a file: a pipe nobody reads could fill up and stall the program.
        log = tempfile.NamedTemporaryFile(prefix="tolvane-out-", dir=self.tmp, delete=False)
        process = subprocess.Popen([os.path.join(app_dir, "Tolvane")], env=env, cwd=self.tmp,
                                   stdout=log, stderr=subprocess.STDOUT)
        log.close()
        process.output_path = log.name
        return process

    # ---- the session bus and a notification server ----

    def start_session_bus(self):
        """Gives the desktop a session bus of its own (programs started afterwards use it). It
        starts no service on demand: a name has an owner only when a test starts one."""
        config = os.path.join(self.tmp, "session-bus.conf")
        with open(config, "w") as f:
            f.write('<busconfig><type>session</type><listen>unix:dir=%s</listen><auth>EXTERNAL</auth>'
                    '<policy context="default"><allow send_destination="*" eavesdrop="true"/>'
                    '<allow eavesdrop="true"/><allow own="*"/></policy></busconfig>' % self.tmp)
        bus = subprocess.Popen(["dbus-daemon", "--config-file=" + config, "--nofork", "--print-address=1"],
                               env=self.env, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.processes.append(bus)
        address = bus.stdout.readline().strip()
        if not address:
            raise RuntimeError("dbus-daemon did not start (Debian: dbus-daemon)")
        self.env["DBUS_SESSION_BUS_ADDRESS"] = address
        return address

    def start_notification_server(self):
        """Starts dunst as the desktop's notification server on the session bus; gives a
        NotificationServer to read and press its notifications with."""
        return NotificationServer(self)

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False


class NotificationServer:
    """dunst on the desktop's session bus, with a configuration of the test's own: each
    notification it shows is recorded (application, summary, body, urgency; a rule's script), and
    its context menu, which a user opens to pick a notification's button, runs a stand-in for
    dmenu that picks the label `press` names."""

    def __init__(self, desk):
        self.desk = desk
        self.folder = tempfile.mkdtemp(prefix="dunst-", dir=desk.tmp)
        self.shown_path = os.path.join(self.folder, "shown.txt")
        self.choice_path = os.path.join(self.folder, "choice.txt")
        self.menu_path = os.path.join(self.folder, "menu.txt")
        # A body's line breaks are kept as tabs, so that each notification stays one line here.
        record = self._script("record.sh", 'printf "%%s|%%s|%%s|%%s\\n" "$DUNST_APP_NAME" "$DUNST_SUMMARY" '
                                           '"$(printf "%%s" "$DUNST_BODY" | tr "\\n" "\\t")" "$DUNST_URGENCY" '
                                           '>> "%s"\n' % self.shown_path)
        # The menu lists one line per button, "#<label> (<summary>) [<id>,<key>]"; a user picks one.
        menu = self._script("menu.sh", 'cat > "%s"\ngrep -m1 -F "#$(cat "%s") (" "%s"\n' % (
            self.menu_path, self.choice_path, self.menu_path))
        config = os.path.join(self.folder, "dunstrc")
        with open(config, "w") as f:
            f.write('[global]\ndmenu = %s\n\n[record]\nsummary = "*"\nscript = %s\n' % (menu, record))
        self.process = subprocess.Popen(["dunst", "-config", config], env=desk.env, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.DEVNULL)
        desk.processes.append(self.process)
        if not wait_for(lambda: desk.run(["dunstctl", "is-paused"]).strip() == "false", 20):
            raise RuntimeError("dunst did not come up on the session bus")

    def _script(self, name, body):
        path = os.path.join(self.folder, name)
        with open(path, "w") as f:
            f.write("#!/bin/sh\n" + body)
        os.chmod(path, 0o755)
        return path

    def shown(self):
        """Every notification shown so far: (application, summary, body, urgency) tuples."""
        if not os.path.exists(self.shown_path):
            return []
        with open(self.shown_path, encoding="utf-8") as f:
            return [tuple(line.rstrip("\n").replace("\t", "\n").split("|")) for line in f]

    def displayed(self):
        """How many notifications are on the screen now."""
        return int(self.desk.run(["dunstctl", "count", "displayed"]).strip() or -1)

    def press(self, label):
        """Opens dunst's context menu, as a user does to reach a notification's buttons, and
        picks the button of that label."""
        with open(self.choice_path, "w") as f:
            f.write(label)
        self.desk.run(["dunstctl", "context"], check=True)

    def menu_lines(self):
        """The lines of the menu last opened (dunst opens it in the background)."""
        if not os.path.exists(self.menu_path):
            return []
        with open(self.menu_path, encoding="utf-8") as f:
            return f.read().splitlines()

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)


def output_of(process):
    """What the program printed so far."""
    with open(process.output_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def stop(process, timeout=10):
    """Ends a program the hard way if it is still running; gives its exit code."""
    if process.poll() is None:
        process.kill()
    return process.wait(timeout)


# The colour of the test picture that alarms show, and how a test finds it on the screen.
PICTURE_GREEN = (0x20, 0xC0, 0x40)


class TolvaneDesktopTest(unittest.TestCase):
    """One desktop (window manager, compositor, tray) for a test class, with a solid green
    picture for alarms to show; each test gets a fresh per-user folder (`config`, and `data` for
    Tolvane's own folder in it)."""

    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=True, tray=True).__enter__()
        cls.media = tempfile.mkdtemp(prefix="tolvane-media-")
        cls.image = os.path.join(cls.media, "green.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % PICTURE_GREEN, cls.image], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)
        shutil.rmtree(cls.media, ignore_errors=True)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-config-")
        self.data = os.path.join(self.config, "Tolvane")
        os.makedirs(self.data)
        self.addCleanup(shutil.rmtree, self.config, True)

    def log_lines(self):
        """The program's system_log.txt, each line without its time stamp."""
        path = os.path.join(self.data, "system_log.txt")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            return [line.split("  ", 1)[-1].rstrip("\n") for line in f]

    def window(self, name):
        return self.desk.window_ids(name)

    def centre_pixel(self):
        """The screen's centre, where an alarm's picture shows."""
        return tuple(self.desk.grab(960, 540, 1, 1))
