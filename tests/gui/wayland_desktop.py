"""A private Wayland test desktop for the real programs: sway, headless, at 1920x1080, with
XWayland started at once, swaybar as the tray (StatusNotifierWatcher and host) on a session bus
of its own, grim for screenshots and wayvnc for pointer and keys that go through the compositor.

sway refuses to run as root, so as root the whole session runs as an unprivileged user
(TOLVANE_TEST_USER, by default `tolvane-test`, made here when missing); otherwise as the
current user. Everything a test hands to a program in the session (its HOME, XDG_CONFIG_HOME)
must belong to that user: `user_dir()` makes such folders, `give_to_user()` hands over others.

    with WaylandDesktop() as desk:
        config = desk.user_dir("config")
        app = desk.start_tolvane(config)
        items = desk.wait_status_notifier_items(1)
        desk.activate_item(items[0])
        desk.click(960, 540)
        desk.screenshot("shot.png")

Needs the Debian packages sway, xwayland, grim, wayvnc, dbus-daemon, libglib2.0-bin, python3-gi,
gir1.2-gtk-3.0 and x11-utils (scripts/setup installs them).
"""
import collections
import errno
import json
import os
import pwd
import secrets
import select
import shutil
import signal
import socket
import struct
import subprocess
import tempfile
import time

from desktop import APP_DIR, wait_for

SCREEN_W, SCREEN_H = 1920, 1080
OUTPUT = "HEADLESS-1"
# The bar's own look, fixed so that a test finds tray icons by colour: nothing but the tray is
# drawn on it (no workspace buttons, no status line).
BAR_HEIGHT = 28
BAR_BACKGROUND = (0x20, 0x20, 0x20)
# What sway paints where no window is (there is no wallpaper program in this session).
DESKTOP_GREY = (0x40, 0x40, 0x40)

TEST_USER = os.environ.get("TOLVANE_TEST_USER", "tolvane-test")
# Debian's interpreter, which has python3-gi, whatever python3 runs the tests.
SYSTEM_PYTHON = "/usr/bin/python3"
SYSTEM_PATH = "/usr/local/bin:/usr/bin:/bin"
# Every process of a session carries this variable with the session's own token: teardown
# finds the ones sway double-forked (Xwayland, swaybar, `exec` lines) by it, and only those.
SESSION_MARK = "TOLVANE_WAYLAND_SESSION"
START_TIMEOUT = 30

# Written by sway's `exec` once the compositor runs; it is the one reliable source of the
# names sway chose (WAYLAND_DISPLAY, the XWayland DISPLAY, the IPC socket).
READY_SCRIPT = """#!/bin/sh
printf '%s\\n' "WAYLAND_DISPLAY=$WAYLAND_DISPLAY" "DISPLAY=$DISPLAY" "SWAYSOCK=$SWAYSOCK" > "$1.part"
mv "$1.part" "$1"
"""

SWAY_CONFIG = """# Made by the Wayland test desktop; nothing here comes from the user's own configuration.
output {output} mode {width}x{height}@60Hz position 0 0
xwayland force
bar {{
    id tolvane-test-bar
    position top
    height {bar_height}
    workspace_buttons no
    binding_mode_indicator no
    tray_output *
    tray_padding 2
    colors {{
        background #{bar_colour}
    }}
}}
{extra}
exec {ready_script} {ready_file}
"""

# A window of one flat colour that writes each button press and release to a file, as
# "press|release BUTTON X Y" in screen coordinates, and each key press as "key KEYVAL".
SOLID_WINDOW = r"""
import sys
import gi
from gi.repository import GLib

colour, log, title, app_id, fullscreen = sys.argv[1:6]
# The Wayland app_id and the X11 class; GTK reads it when it starts, on its import.
GLib.set_prgname(app_id)
gi.require_version("Gdk", "3.0")
gi.require_version("Gtk", "3.0")
from gi.repository import Gdk, Gtk  # noqa: E402
css = Gtk.CssProvider()
css.load_from_data(("window { background-color: #%s; background-image: none; }" % colour).encode())
Gtk.StyleContext.add_provider_for_screen(Gdk.Screen.get_default(), css, Gtk.STYLE_PROVIDER_PRIORITY_USER)
window = Gtk.Window(title=title)
window.add_events(Gdk.EventMask.BUTTON_PRESS_MASK | Gdk.EventMask.BUTTON_RELEASE_MASK | Gdk.EventMask.KEY_PRESS_MASK)

def button(widget, event):
    kind = "press" if event.type == Gdk.EventType.BUTTON_PRESS else "release"
    with open(log, "a") as f:
        f.write("%s %d %d %d\n" % (kind, event.button, event.x_root, event.y_root))
    # Handled here: passed on, GTK delivers the same press a second time.
    return True

def key(widget, event):
    with open(log, "a") as f:
        f.write("key %d\n" % event.keyval)
    return True

window.connect("button-press-event", button)
window.connect("button-release-event", button)
window.connect("key-press-event", key)
window.connect("destroy", Gtk.main_quit)
if fullscreen == "1":
    window.fullscreen()
window.show_all()
Gtk.main()
"""

# Runs one D-Bus call on the session bus and prints the reply as JSON. Arguments arrive as JSON
# with the call's signature; a "v" argument is given as [signature, value].
BUS_CALL = r"""
import json
import sys
from gi.repository import Gio, GLib

def split(signature):
    parts, depth, start = [], 0, 0
    for i, c in enumerate(signature):
        if c in "({":
            depth += 1
        elif c in ")}":
            depth -= 1
        if depth == 0 and c != "a":
            parts.append(signature[start:i + 1])
            start = i + 1
    return parts

def plain(value):
    if isinstance(value, (bytes, bytearray)):
        return list(value)
    if isinstance(value, GLib.Variant):
        return plain(value.unpack())
    raise TypeError(type(value))

request = json.loads(sys.argv[1])
signature, args = request["signature"], request["args"]
values = [GLib.Variant(*arg) if kind == "v" else arg for kind, arg in zip(split(signature), args)]
bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
try:
    reply = bus.call_sync(request["dest"], request["path"], request["interface"], request["method"],
                          GLib.Variant("(%s)" % signature, tuple(values)) if signature else None,
                          None, Gio.DBusCallFlags.NONE, int(request["timeout"] * 1000), None)
except GLib.Error as error:
    print(json.dumps({"error": Gio.DBusError.get_remote_error(error) or "", "message": error.message}))
    sys.exit(0)
print(json.dumps({"reply": reply.unpack() if reply is not None else []}, default=plain))
"""


# Cursor names a toolkit may ask for, beside those of the themes installed here.
CURSOR_NAMES = ("default", "left_ptr", "arrow", "text", "xterm", "pointer", "hand1", "hand2", "wait", "watch",
                "progress", "left_ptr_watch", "crosshair", "move", "grab", "grabbing", "not-allowed", "help",
                "n-resize", "s-resize", "e-resize", "w-resize", "ne-resize", "nw-resize", "se-resize", "sw-resize",
                "ew-resize", "ns-resize", "col-resize", "row-resize", "all-scroll", "context-menu", "copy",
                "alias", "cell", "vertical-text", "no-drop", "zoom-in", "zoom-out", "top_side", "bottom_side",
                "left_side", "right_side", "top_left_corner", "top_right_corner", "bottom_left_corner",
                "bottom_right_corner", "sb_h_double_arrow", "sb_v_double_arrow", "fleur", "X_cursor")


def blank_cursor():
    """An Xcursor file of one transparent pixel."""
    image_type, size = 0xFFFD0002, 24
    header = struct.pack("<4sIII", b"Xcur", 16, 0x10000, 1) + struct.pack("<III", image_type, size, 28)
    return header + struct.pack("<IIIIIIIIII", 36, image_type, size, 1, 1, 1, 0, 0, 0, 0)


class BusError(RuntimeError):
    """A D-Bus call the other side answered with an error (`name` is the D-Bus error name)."""

    def __init__(self, name, message):
        super().__init__("%s: %s" % (name, message))
        self.name = name


def read_ppm(data):
    """(width, height, rgb bytes) of a binary PPM (P6, 8 bits), as `grim -t ppm` writes it."""
    fields, at = [], 0
    while len(fields) < 4:
        while data[at:at + 1].isspace():
            at += 1
        end = at
        while not data[end:end + 1].isspace():
            end += 1
        fields.append(data[at:end])
        at = end
    if fields[0] != b"P6" or fields[3] != b"255":
        raise ValueError("not an 8-bit binary PPM")
    width, height = int(fields[1]), int(fields[2])
    return width, height, data[at + 1:at + 1 + width * height * 3]


def read_png(path):
    """(width, height, rgb bytes) of a picture file (a saved screenshot), read by ImageMagick."""
    result = subprocess.run(["convert", path, "-depth", "8", "ppm:-"], capture_output=True)
    if result.returncode != 0:
        raise RuntimeError("cannot read %s: %s" % (path, result.stderr.decode(errors="replace").strip()))
    return read_ppm(result.stdout)


def close_to(colour, expected, tolerance=0):
    return colour is not None and all(abs(a - b) <= tolerance for a, b in zip(colour, expected))


class VncPointer:
    """A minimal RFB 3.8 client of wayvnc: no security, no pictures asked for, only pointer and
    key events. wayvnc turns them into a virtual pointer and keyboard of the compositor, so they
    reach whichever surface sway finds at that point, Wayland or XWayland."""

    BUTTONS = {1: 1, 2: 2, 3: 4, 4: 8, 5: 16}  # X button numbers to RFB's mask bits

    def __init__(self, path, timeout=10):
        self.sock = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
        self.sock.settimeout(timeout)
        self.sock.connect(path)
        version = self._read(12)
        if not version.startswith(b"RFB 003."):
            raise RuntimeError("wayvnc answered %r, not RFB" % version)
        self.sock.sendall(b"RFB 003.008\n")
        count = self._read(1)[0]
        if count == 0:
            raise RuntimeError("wayvnc refused the connection: %s" % self._read_text())
        types = self._read(count)
        if 1 not in types:
            raise RuntimeError("wayvnc wants authentication (types %s); its configuration must have none" % list(types))
        self.sock.sendall(b"\x01")
        if struct.unpack(">I", self._read(4))[0] != 0:
            raise RuntimeError("wayvnc refused security type None: %s" % self._read_text())
        self.sock.sendall(b"\x01")  # ClientInit: shared
        self.width, self.height = struct.unpack(">HH", self._read(4))
        self._read(16)  # pixel format
        self.name = self._read_text()
        self.sock.setblocking(False)
        self.mask = 0
        self.position = (0, 0)

    def _read(self, n):
        data = b""
        while len(data) < n:
            part = self.sock.recv(n - len(data))
            if not part:
                raise RuntimeError("wayvnc closed the connection")
            data += part
        return data

    def _read_text(self):
        return self._read(struct.unpack(">I", self._read(4))[0]).decode(errors="replace")

    def _send(self, message):
        # The server may still send us something (a clipboard change): read it away so that its
        # buffer never fills and stalls it.
        while select.select([self.sock], [], [], 0)[0]:
            try:
                if not self.sock.recv(65536):
                    raise RuntimeError("wayvnc closed the connection")
            except BlockingIOError:
                break
        self.sock.setblocking(True)
        try:
            self.sock.sendall(message)
        finally:
            self.sock.setblocking(False)

    def _pointer(self):
        x, y = self.position
        self._send(struct.pack(">BBHH", 5, self.mask, x, y))

    def move(self, x, y):
        self.position = (max(0, min(int(x), self.width - 1)), max(0, min(int(y), self.height - 1)))
        self._pointer()

    def press(self, button=1):
        self.mask |= self.BUTTONS[button]
        self._pointer()

    def release(self, button=1):
        self.mask &= ~self.BUTTONS[button]
        self._pointer()

    def key(self, keysym, down):
        self._send(struct.pack(">BBxxI", 4, 1 if down else 0, keysym))

    def close(self):
        self.sock.close()


class SolidWindow:
    """A window of one colour shown in the session; `presses()` says where it was clicked."""

    def __init__(self, desk, process, log, title, colour):
        self.desk, self.process, self.log, self.title, self.colour = desk, process, log, title, colour

    def _lines(self):
        try:
            with open(self.log, encoding="utf-8") as f:
                return [line.split() for line in f.read().splitlines()]
        except FileNotFoundError:
            return []

    def events(self):
        """[(kind, button, x, y)], kind "press" or "release", in the order they came."""
        return [(f[0], int(f[1]), int(f[2]), int(f[3])) for f in self._lines() if f[0] in ("press", "release")]

    def keys(self):
        """The keysyms of the keys pressed in the window, in order."""
        return [int(f[1]) for f in self._lines() if f[0] == "key"]

    def presses(self):
        return [(b, x, y) for kind, b, x, y in self.events() if kind == "press"]

    def wait_presses(self, count, timeout=10):
        """Waits until at least `count` presses arrived; gives all of them (maybe fewer)."""
        wait_for(lambda: len(self.presses()) >= count, timeout)
        return self.presses()

    def node(self):
        """Its container in sway's tree (None while it is not mapped)."""
        found = self.desk.find_windows(pid=self.process.pid, title=self.title)
        return found[0] if found else None

    def close(self):
        self.desk.stop(self.process)


class WaylandDesktop:
    def __init__(self, tray=True, pointer=True, show_pointer=False, extra_config=""):
        """tray: swaybar with the tray, waited for on the bus; pointer: wayvnc and a connection
        to it for click(); show_pointer: draw the pointer (the compositor paints it into every
        screenshot, so by default every cursor of the session is a transparent pixel);
        extra_config: more sway configuration lines (e.g. `default_border none`)."""
        self.tray, self.want_pointer, self.show_pointer, self.extra_config = tray, pointer, show_pointer, extra_config
        self.token = secrets.token_hex(8)
        self.processes = []
        self.started = []
        self.tmp = None
        self.vnc = None
        self.bring_up_seconds = None

    def __enter__(self):
        try:
            return self._bring_up()
        except BaseException:
            self.__exit__(None, None, None)
            raise

    # ---- bring-up ----

    def _bring_up(self):
        began = time.monotonic()
        self.user, self.uid, self.gid, self.as_root = self._session_user()
        self.tmp = tempfile.mkdtemp(prefix="tolvane-wl-")
        self.runtime_dir = os.path.join(self.tmp, "runtime")
        self.home = os.path.join(self.tmp, "home")
        self.logs = os.path.join(self.tmp, "logs")
        self.tools = os.path.join(self.tmp, "tools")
        for folder in (self.runtime_dir, self.home, self.logs, self.tools):
            os.mkdir(folder, 0o700)
        self._write(os.path.join(self.tools, "ready.sh"), READY_SCRIPT, 0o755)
        self._write(os.path.join(self.tools, "solid_window.py"), SOLID_WINDOW)
        self._write(os.path.join(self.tools, "bus_call.py"), BUS_CALL)
        # No configuration of wayvnc's own: no authentication, nothing from a home folder.
        self._write(os.path.join(self.tools, "wayvnc.conf"), "")
        self.give_to_user(self.tmp)
        os.chmod(self.tmp, 0o700)
        self._x11_socket_folder()

        self.env = {
            "PATH": SYSTEM_PATH, "LANG": os.environ.get("LANG", "C.UTF-8"),
            "USER": self.user, "LOGNAME": self.user, "HOME": self.home,
            "XDG_RUNTIME_DIR": self.runtime_dir, SESSION_MARK: self.token,
        }
        if not self.show_pointer:
            self._blank_cursor_theme()
        self.bus_address = self._start_bus()
        self.env["DBUS_SESSION_BUS_ADDRESS"] = self.bus_address
        self._start_sway()
        self.env.update(XDG_SESSION_TYPE="wayland", XDG_CURRENT_DESKTOP="sway", NO_AT_BRIDGE="1",
                        VEMO_AUDIO_SINK=os.environ.get("VEMO_AUDIO_SINK", "fakesink"))

        def output_ready():
            outputs = [o for o in self.outputs() if o["name"] == OUTPUT and o.get("active")]
            mode = outputs[0].get("current_mode", {}) if outputs else {}
            return (mode.get("width"), mode.get("height")) == (SCREEN_W, SCREEN_H)
        self._wait_piece("the output %s at %dx%d" % (OUTPUT, SCREEN_W, SCREEN_H), output_ready, self.sway)
        # Xwayland listens from the start (wlroots holds its sockets); a client is answered once
        # the server is up.
        self._wait_piece("XWayland on %s" % self.x_display,
                         lambda: self.run(["xdpyinfo"], timeout=10).returncode == 0, self.sway)
        if self.tray:
            self._wait_piece("swaybar's StatusNotifierWatcher with its host",
                             lambda: self.bus_name_owned("org.kde.StatusNotifierWatcher") and self.bus_property(
                                 "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "IsStatusNotifierHostRegistered"), self.sway)
        self._wait_piece("a first grim frame", lambda: self._grim_ppm((0, 0, 1, 1), check=False), self.sway)
        if self.want_pointer:
            self._start_vnc()
        self.bring_up_seconds = time.monotonic() - began
        return self

    def _session_user(self):
        if os.geteuid() != 0:
            entry = pwd.getpwuid(os.geteuid())
            return entry.pw_name, entry.pw_uid, entry.pw_gid, False
        try:
            entry = pwd.getpwnam(TEST_USER)
        except KeyError:
            # A system user without a home: the session gives every program a HOME of its own.
            result = subprocess.run(["useradd", "--system", "--user-group", "--no-create-home",
                                     "--home-dir", "/nonexistent", "--shell", "/usr/sbin/nologin", TEST_USER],
                                    capture_output=True, text=True)
            try:
                entry = pwd.getpwnam(TEST_USER)
            except KeyError:
                raise RuntimeError("cannot make the test user %s: %s" % (TEST_USER, result.stderr.strip()))
        return entry.pw_name, entry.pw_uid, entry.pw_gid, True

    def _write(self, path, text, mode=0o644):
        with open(path, "w", encoding="utf-8") as f:
            f.write(text)
        os.chmod(path, mode)

    def _blank_cursor_theme(self):
        """Puts a theme of transparent cursors first in XCURSOR_PATH, under the names sway,
        GTK on Wayland ("Adwaita") and libXcursor on XWayland ("default") look up, with every
        cursor name an installed theme has: whatever asks, the pointer shows nothing."""
        names = set(CURSOR_NAMES)
        for folder in ("/usr/share/icons", "/usr/share/pixmaps"):
            for theme in os.listdir(folder) if os.path.isdir(folder) else []:
                cursors = os.path.join(folder, theme, "cursors")
                if os.path.isdir(cursors):
                    names.update(os.listdir(cursors))
        icons = os.path.join(self.tmp, "icons")
        blank = os.path.join(icons, "blank")
        os.makedirs(icons)
        with open(blank, "wb") as f:
            f.write(blank_cursor())
        for theme in ("default", "Adwaita"):
            cursors = os.path.join(icons, theme, "cursors")
            os.makedirs(cursors)
            for name in names:
                os.symlink(blank, os.path.join(cursors, name))
        self.give_to_user(icons)
        self.env.update(XCURSOR_PATH="%s:/usr/share/icons:/usr/share/pixmaps" % icons, XCURSOR_THEME="default")

    def _x11_socket_folder(self):
        """Xwayland's sockets go in /tmp/.X11-unix, which must exist, sticky and open to all."""
        try:
            os.mkdir("/tmp/.X11-unix")
            os.chmod("/tmp/.X11-unix", 0o1777)
        except FileExistsError:
            pass

    def _log(self, name):
        return open(os.path.join(self.logs, name + ".log"), "ab")

    def _log_tail(self, name, lines=15):
        try:
            with open(os.path.join(self.logs, name + ".log"), encoding="utf-8", errors="replace") as f:
                tail = f.read().splitlines()[-lines:]
        except FileNotFoundError:
            return ""
        return "\n--- last lines of %s.log ---\n%s" % (name, "\n".join(tail)) if tail else ""

    def _spawn(self, argv, env, log_name, pass_fds=(), cwd=None):
        with self._log(log_name) as log:
            process = subprocess.Popen(argv, env=env, cwd=cwd or self.tmp, stdin=subprocess.DEVNULL,
                                       stdout=log, stderr=subprocess.STDOUT, pass_fds=pass_fds,
                                       start_new_session=True, **self._as_user())
        process.log_name = log_name
        process.output_path = os.path.join(self.logs, log_name + ".log")
        return process

    def _as_user(self):
        return dict(user=self.uid, group=self.gid, extra_groups=[]) if self.as_root else {}

    def _wait_piece(self, what, predicate, process, timeout=START_TIMEOUT):
        def ready():
            if process.poll() is not None:
                return "ended"
            return predicate()
        result = wait_for(ready, timeout)
        if result == "ended":
            raise RuntimeError("%s did not come up: %s ended with %s%s" % (
                what, process.args[0], process.returncode, self._log_tail(process.log_name)))
        if not result:
            raise RuntimeError("%s did not come up within %d s (%s still running)%s" % (
                what, timeout, process.args[0], self._log_tail(process.log_name)))

    def _start_bus(self):
        read_fd, write_fd = os.pipe()
        try:
            bus = self._spawn(["dbus-daemon", "--session", "--nofork", "--nopidfile",
                               "--address=unix:path=%s/bus" % self.runtime_dir,
                               "--print-address=%d" % write_fd], self.env, "dbus", pass_fds=(write_fd,))
        finally:
            os.close(write_fd)
        self.processes.append(bus)
        # The address is printed once the bus listens; an empty read means it ended first.
        with os.fdopen(read_fd) as pipe:
            ready, _, _ = select.select([pipe], [], [], START_TIMEOUT)
            address = pipe.readline().strip() if ready else ""
        if not address:
            raise RuntimeError("the session bus did not come up%s" % self._log_tail("dbus"))
        return address

    def _start_sway(self):
        config = os.path.join(self.tools, "sway.conf")
        ready_file = os.path.join(self.tools, "ready")
        self._write(config, SWAY_CONFIG.format(
            output=OUTPUT, width=SCREEN_W, height=SCREEN_H, bar_height=BAR_HEIGHT,
            bar_colour="%02x%02x%02x" % BAR_BACKGROUND, extra=self.extra_config,
            ready_script=os.path.join(self.tools, "ready.sh"), ready_file=ready_file))
        self.give_to_user(config)
        env = dict(self.env, WLR_BACKENDS="headless", WLR_RENDERER="pixman", WLR_LIBINPUT_NO_DEVICES="1",
                   WLR_HEADLESS_OUTPUTS="1")
        if not shutil.which("sway"):
            raise RuntimeError("sway is missing (Debian package sway)")
        self.sway = self._spawn(["sway", "-c", config], env, "sway")
        self.processes.append(self.sway)
        self._wait_piece("sway", lambda: os.path.exists(ready_file), self.sway)
        with open(ready_file, encoding="utf-8") as f:
            names = dict(line.split("=", 1) for line in f.read().splitlines())
        if not names.get("WAYLAND_DISPLAY") or not names.get("SWAYSOCK"):
            raise RuntimeError("sway started without a Wayland display or IPC socket: %s" % names)
        if not names.get("DISPLAY"):
            raise RuntimeError("sway started without XWayland (no DISPLAY)%s" % self._log_tail("sway"))
        self.wayland_display, self.x_display, self.swaysock = (
            names["WAYLAND_DISPLAY"], names["DISPLAY"], names["SWAYSOCK"])
        self.env.update(WAYLAND_DISPLAY=self.wayland_display, DISPLAY=self.x_display, SWAYSOCK=self.swaysock)

    def _start_vnc(self):
        path = os.path.join(self.runtime_dir, "vnc")
        # A Unix socket in the private runtime folder: no port to race for, nothing on the network.
        vnc = self._spawn(["wayvnc", "--config", os.path.join(self.tools, "wayvnc.conf"), "--output", OUTPUT,
                           "--unix-socket", path], self.env, "wayvnc")
        self.processes.append(vnc)
        self._wait_piece("wayvnc", lambda: os.path.exists(path), vnc)
        self.vnc = VncPointer(path)
        if (self.vnc.width, self.vnc.height) != (SCREEN_W, SCREEN_H):
            raise RuntimeError("wayvnc shows %dx%d, not the output's %dx%d" % (
                self.vnc.width, self.vnc.height, SCREEN_W, SCREEN_H))

    # ---- the session's user and files ----

    def give_to_user(self, path):
        """Hands a file or folder (with everything in it) to the session's user."""
        if not self.as_root:
            return
        os.chown(path, self.uid, self.gid)
        for root, folders, files in os.walk(path):
            for name in folders + files:
                os.chown(os.path.join(root, name), self.uid, self.gid, follow_symlinks=False)

    def user_dir(self, name):
        """A new empty folder in the session's own, owned by its user (removed at teardown)."""
        path = tempfile.mkdtemp(prefix=name + "-", dir=self.tmp)
        self.give_to_user(path)
        return path

    # ---- programs in the session ----

    def session_env(self, home=None, config_home=None, extra_env=None):
        """The environment of a program of this session: WAYLAND_DISPLAY, DISPLAY (XWayland),
        XDG_RUNTIME_DIR, DBUS_SESSION_BUS_ADDRESS, SWAYSOCK, HOME, and XDG_CONFIG_HOME when
        given. GDK_BACKEND is left unset: GTK then takes Wayland, as on a user's desktop."""
        env = dict(self.env)
        if home:
            env["HOME"] = str(home)
        if config_home:
            env["XDG_CONFIG_HOME"] = str(config_home)
        env.update(extra_env or {})
        return env

    def start(self, argv, home=None, config_home=None, extra_env=None, cwd=None, name=None):
        """Starts a program as the session's user; its output goes to `process.output_path`.
        Ended at teardown if still running."""
        name = name or "%s-%d" % (os.path.basename(argv[0]), len(self.started))
        process = self._spawn(argv, self.session_env(home, config_home, extra_env), name, cwd=cwd)
        self.started.append(process)
        return process

    def run(self, argv, extra_env=None, timeout=30, check=False):
        """Runs a program as the session's user to its end; gives the CompletedProcess (text)."""
        return subprocess.run(argv, env=self.session_env(extra_env=extra_env), cwd=self.tmp,
                              capture_output=True, text=True, timeout=timeout, check=check, **self._as_user())

    def stop(self, process, timeout=10):
        """Ends a program started here (its whole process group); gives its exit code."""
        def signal_it(sig):
            try:
                os.killpg(process.pid, sig)
            except ProcessLookupError:  # the program left its group
                process.send_signal(sig)
        if process.poll() is None:
            signal_it(signal.SIGTERM)
            try:
                process.wait(timeout)
            except subprocess.TimeoutExpired:
                signal_it(signal.SIGKILL)
                process.wait()
        return process.returncode

    def start_tolvane(self, config_home, app_dir=APP_DIR, extra_env=None, gdk_backend=None):
        """Starts Tolvane in the session with that XDG_CONFIG_HOME (handed to the session's user
        first). gdk_backend "x11" puts it on XWayland, "wayland" on sway itself; None lets GTK
        choose (Wayland)."""
        self.give_to_user(str(config_home))
        env = dict(extra_env or {})
        if gdk_backend:
            env["GDK_BACKEND"] = gdk_backend
        return self.start([os.path.abspath(os.path.join(app_dir, "Tolvane"))], config_home=config_home,
                          extra_env=env, cwd=self.tmp, name="tolvane-%d" % len(self.started))

    # ---- sway ----

    def swaymsg(self, *args, check=True):
        """swaymsg with those arguments (e.g. "-t", "get_tree", or a command); gives its JSON."""
        result = self.run(["swaymsg", "--socket", self.swaysock, "--raw"] + list(args), timeout=10)
        if check and result.returncode != 0:
            raise RuntimeError("swaymsg %s failed: %s %s" % (" ".join(args), result.stdout, result.stderr))
        try:
            return json.loads(result.stdout)
        except ValueError:
            return None

    def command(self, text):
        """A sway command, e.g. '[app_id="x"] floating enable'; raises when sway refuses it."""
        replies = self.swaymsg(text)
        failed = [r.get("error", "?") for r in replies or [] if not r.get("success")]
        if failed:
            raise RuntimeError("sway refused %r: %s" % (text, "; ".join(failed)))

    def outputs(self):
        return self.swaymsg("-t", "get_outputs", check=False) or []

    def tree(self):
        return self.swaymsg("-t", "get_tree")

    def windows(self):
        """Every window sway manages (not XWayland's override-redirect ones, which sway never
        puts in its tree: ask the X server for those), each as its tree node with a plain
        `title` beside sway's own fields (`rect`, `fullscreen_mode`, `border`, `deco_rect`,
        `shell` "xdg_shell" or "xwayland", `app_id`, `window`, `window_properties`, `pid`,
        `focused`, `visible`)."""
        found = []

        def walk(node):
            if node.get("pid") and node.get("type") in ("con", "floating_con"):
                found.append(dict(node, title=node.get("name")))
            for child in node.get("nodes", []) + node.get("floating_nodes", []):
                walk(child)
        walk(self.tree())
        return found

    def find_windows(self, title=None, app_id=None, pid=None, shell=None, x11_class=None):
        def matches(w):
            return ((title is None or w["title"] == title) and (app_id is None or w.get("app_id") == app_id)
                    and (pid is None or w.get("pid") == pid) and (shell is None or w.get("shell") == shell)
                    and (x11_class is None or (w.get("window_properties") or {}).get("class") == x11_class))
        return [w for w in self.windows() if matches(w)]

    def wait_window(self, timeout=10, **match):
        """Waits for a managed window (matched as find_windows does) to show; gives its node or
        None."""
        found = wait_for(lambda: [w for w in self.find_windows(**match) if w.get("visible")], timeout)
        return found[0] if found else None

    def show_solid_window(self, colour, fullscreen=True, backend="wayland", timeout=20):
        """Shows a GTK window of one colour ((r, g, b)) as the session's user, on Wayland itself
        or (backend "x11") through XWayland, fullscreen by default, and waits until sway has it
        (fullscreen when asked) and the screen shows its colour at the window's centre."""
        number = len(self.started)
        title = "Tolvane test surface %d" % number
        log = os.path.join(self.tmp, "surface-%d.clicks" % number)
        hexcolour = "%02x%02x%02x" % tuple(colour)
        process = self.start([SYSTEM_PYTHON, os.path.join(self.tools, "solid_window.py"), hexcolour, log, title,
                              "tolvane-test-surface", "1" if fullscreen else "0"],
                             extra_env={"GDK_BACKEND": backend}, name="surface-%d" % number)
        window = SolidWindow(self, process, log, title, tuple(colour))

        def shown():
            if process.poll() is not None:
                return "ended"
            node = window.node()
            if not node or not node.get("visible") or (fullscreen and node.get("fullscreen_mode") != 1):
                return False
            rect = node["rect"]
            return self.pixel(rect["x"] + rect["width"] // 2, rect["y"] + rect["height"] // 2) == window.colour
        if wait_for(shown, timeout) is not True:
            raise RuntimeError("the %s test window (%s) did not show: %s, sway has %s%s" % (
                backend, hexcolour, "ended" if process.poll() is not None else "running", window.node(),
                self._log_tail(process.log_name)))
        return window

    # ---- the screen ----

    def _grim_ppm(self, region=None, check=True):
        argv = ["grim", "-t", "ppm"]
        if region:
            argv += ["-g", "%d,%d %dx%d" % tuple(region)]
        result = subprocess.run(argv + ["-"], env=self.session_env(), cwd=self.tmp, capture_output=True,
                                timeout=30, **self._as_user())
        if result.returncode != 0:
            if check:
                raise RuntimeError("grim failed: %s" % result.stderr.decode(errors="replace").strip())
            return None
        return read_ppm(result.stdout)

    def grab(self, x, y, width, height):
        """The raw RGB bytes of a screen rectangle, as the compositor shows it now."""
        w, h, rgb = self._grim_ppm((x, y, width, height))
        if (w, h) != (width, height):
            raise RuntimeError("grim gave %dx%d for %dx%d" % (w, h, width, height))
        return rgb

    def pixel(self, x, y):
        return tuple(self.grab(x, y, 1, 1))

    def colours(self, x, y, width, height):
        """How many pixels of each colour the rectangle has: a Counter of (r, g, b)."""
        rgb = self.grab(x, y, width, height)
        return collections.Counter(zip(rgb[0::3], rgb[1::3], rgb[2::3]))

    def wait_for_pixel(self, x, y, colour, timeout=10, tolerance=0):
        """Waits until the pixel shows that colour; gives its last colour, for the message."""
        last = None

        def matches():
            nonlocal last
            last = self.pixel(x, y)
            return close_to(last, colour, tolerance)
        wait_for(matches, timeout)
        return last

    def screenshot(self, path, region=None):
        """The screen (or a rectangle (x, y, w, h) of it) as a PNG at `path`."""
        argv = ["grim"] + (["-g", "%d,%d %dx%d" % tuple(region)] if region else []) + ["-"]
        result = subprocess.run(argv, env=self.session_env(), cwd=self.tmp, capture_output=True, timeout=30,
                                **self._as_user())
        if result.returncode != 0:
            raise RuntimeError("grim failed: %s" % result.stderr.decode(errors="replace").strip())
        with open(path, "wb") as f:
            f.write(result.stdout)

    def tray_icon_boxes(self):
        """Where the bar shows tray icons: [(x, y, width, height)], left to right, each the box
        around a run of the bar's columns that are not all its background."""
        rgb = self.grab(0, 0, SCREEN_W, BAR_HEIGHT)
        background = bytes(BAR_BACKGROUND)

        def drawn(x, y):
            at = (y * SCREEN_W + x) * 3
            return rgb[at:at + 3] != background
        used = [any(drawn(x, y) for y in range(BAR_HEIGHT)) for x in range(SCREEN_W)]
        boxes, start = [], None
        for x, busy in enumerate(used + [False]):
            if busy and start is None:
                start = x
            elif not busy and start is not None:
                rows = [y for y in range(BAR_HEIGHT) if any(drawn(c, y) for c in range(start, x))]
                boxes.append((start, rows[0], x - start, rows[-1] + 1 - rows[0]))
                start = None
        return boxes

    # ---- input through the compositor ----

    def _pointer(self):
        if not self.vnc:
            raise RuntimeError("this desktop has no pointer (WaylandDesktop(pointer=False))")
        return self.vnc

    def move_pointer(self, x, y):
        self._pointer().move(x, y)

    def press(self, button=1):
        self._pointer().press(button)

    def release(self, button=1):
        self._pointer().release(button)

    def click(self, x, y, button=1):
        """Moves the pointer there and presses and releases the button (1 left, 2 middle,
        3 right, 4/5 wheel). The compositor gives the click to whatever surface is there."""
        pointer = self._pointer()
        pointer.move(x, y)
        pointer.press(button)
        pointer.release(button)

    def key(self, keysym):
        """Presses and releases a key given by its X keysym (e.g. 0xff0d Return, ord('a'))."""
        pointer = self._pointer()
        pointer.key(keysym, True)
        pointer.key(keysym, False)

    # ---- the session bus ----

    def gdbus(self, *args, timeout=30):
        """`gdbus ARGS --session`-style calls as the session's user, e.g.
        desk.gdbus("introspect", "--session", "--dest", name, "--object-path", path);
        gives the CompletedProcess."""
        return self.run(["gdbus"] + list(args), timeout=timeout)

    def bus_call(self, dest, path, interface, method, signature="", args=(), timeout=10):
        """Calls a method on the session bus as the session's user; gives the reply's values as
        a list (variants unpacked, byte arrays as lists of ints). A "v" argument is given as
        (signature, value). Raises BusError when the call fails."""
        request = dict(dest=dest, path=path, interface=interface, method=method, signature=signature,
                       args=list(args), timeout=timeout)
        result = self.run([SYSTEM_PYTHON, os.path.join(self.tools, "bus_call.py"), json.dumps(request)],
                          timeout=timeout + 20)
        if result.returncode != 0:
            raise RuntimeError("D-Bus call %s.%s failed to run: %s" % (interface, method, result.stderr.strip()))
        answer = json.loads(result.stdout)
        if "error" in answer:
            raise BusError(answer["error"], answer["message"])
        return answer["reply"]

    def bus_names(self):
        return self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "ListNames")[0]

    def bus_name_owned(self, name):
        return self.bus_call("org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                             "NameHasOwner", "s", [name])[0]

    def bus_property(self, dest, path, interface, name):
        return self.bus_call(dest, path, "org.freedesktop.DBus.Properties", "Get", "ss", [interface, name])[0]

    def bus_properties(self, dest, path, interface):
        return self.bus_call(dest, path, "org.freedesktop.DBus.Properties", "GetAll", "s", [interface])[0]

    def introspect(self, dest, path):
        """The introspection XML of an object."""
        return self.bus_call(dest, path, "org.freedesktop.DBus.Introspectable", "Introspect")[0]

    # StatusNotifierItems, as swaybar's watcher lists them: "BUSNAME/OBJECT/PATH".

    def status_notifier_items(self):
        return self.bus_property("org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                 "org.kde.StatusNotifierWatcher", "RegisteredStatusNotifierItems")

    def wait_status_notifier_items(self, count=1, timeout=10):
        """Waits until at least `count` items are registered; gives the list (maybe shorter)."""
        wait_for(lambda: len(self.status_notifier_items()) >= count, timeout)
        return self.status_notifier_items()

    @staticmethod
    def item_address(item):
        """(bus name, object path) of a registered item."""
        slash = item.find("/")
        return (item, "/StatusNotifierItem") if slash < 0 else (item[:slash], item[slash:])

    def item_properties(self, item):
        """Every org.kde.StatusNotifierItem property of the item (Id, Title, Status, IconPixmap,
        ToolTip, Menu, ItemIsMenu, ...)."""
        return self.bus_properties(*self.item_address(item), "org.kde.StatusNotifierItem")

    def call_item(self, item, method, signature="", args=()):
        return self.bus_call(*self.item_address(item), "org.kde.StatusNotifierItem", method, signature, args)

    def activate_item(self, item, x=0, y=0):
        """What a host does on a primary click of the icon."""
        return self.call_item(item, "Activate", "ii", [x, y])

    def item_menu(self, item):
        """The item's dbusmenu as [{"id", "label", "enabled", "visible", "type", "children"}] (the
        root's children), read with GetLayout as a host does."""
        name, _ = self.item_address(item)
        menu_path = self.item_properties(item)["Menu"]
        _, layout = self.bus_call(name, menu_path, "com.canonical.dbusmenu", "GetLayout", "iias", [0, -1, []])

        def entry(node):
            entry_id, props, children = node
            return {"id": entry_id, "label": props.get("label", ""), "enabled": props.get("enabled", True),
                    "visible": props.get("visible", True), "type": props.get("type", "standard"),
                    "children": [entry(c) for c in children]}
        return entry(layout)["children"]

    def click_menu_entry(self, item, entry_id):
        """What a host sends when the user chooses that entry of the item's menu."""
        name, _ = self.item_address(item)
        menu_path = self.item_properties(item)["Menu"]
        self.bus_call(name, menu_path, "com.canonical.dbusmenu", "AboutToShow", "i", [0])
        return self.bus_call(name, menu_path, "com.canonical.dbusmenu", "Event", "isvu",
                             [entry_id, "clicked", ["i", 0], 0])

    # ---- teardown ----

    def session_pids(self):
        """The processes that carry this session's mark, wherever they were reparented to."""
        mark = ("%s=%s" % (SESSION_MARK, self.token)).encode()
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/environ" % entry, "rb") as f:
                    if mark in f.read().split(b"\0"):
                        found.append(int(entry))
            except OSError:
                pass
        return found

    @staticmethod
    def pid_gone(pid):
        """True once the process has ended (a zombie has ended too)."""
        try:
            with open("/proc/%d/stat" % pid) as f:
                return f.read().rsplit(")", 1)[1].split()[0] == "Z"
        except OSError:
            return True

    def __exit__(self, *exc):
        if self.vnc:
            self.vnc.close()
            self.vnc = None
        # The programs under test first (they may save on the way out), then the session from
        # the top down.
        for process in list(reversed(self.started)) + list(reversed(self.processes)):
            self.stop(process, timeout=5)
        if self.tmp:
            for sig in (signal.SIGTERM, signal.SIGKILL):
                left = self.session_pids()
                for pid in left:
                    try:
                        os.kill(pid, sig)
                    except OSError as error:
                        if error.errno != errno.ESRCH:
                            raise
                if not left or wait_for(lambda: all(self.pid_gone(pid) for pid in left), 5):
                    break
            shutil.rmtree(self.tmp, ignore_errors=True)
        return False
