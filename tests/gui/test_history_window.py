"""The history window, the message boxes and the About box (which Esc closes) on a real desktop, shown by
history_probe (a small program over the real window code) and read back from screenshots:
two-line rows on alternating backgrounds with the failure in red, the selection box, the
buttons' effects on the log, a double click revealing the alarm, hiding on close, the stored
placement, and every box centred over its owner and kept on the screen."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, Desktop, wait_for, wait_for_value  # noqa: E402

PROBE = os.environ.get("HISTORY_PROBE", os.path.join(APP_DIR, "../tests/history_probe"))
EVEN, ODD, WHITE = (0xEB, 0xEB, 0xEB), (0xFA, 0xFA, 0xFA), (0xFF, 0xFF, 0xFF)
SELECTION = (0x00, 0x00, 0x60)
SCREEN_W, SCREEN_H = 1920, 1080

SETTINGS = """<?xml version="1.0" encoding="UTF-8"?>
<config>
    <window><position x="760" y="270"/><size x="400" y="540" maximized="false"/></window>
    <history><position x="{x}" y="{y}"/><size x="{w}" y="{h}" maximized="false"/></history>
    <options build_number="0" check_updates="true"/>
</config>
"""


class Probe:
    def __init__(self, desk, config, *args):
        self.desk = desk
        self.log = os.path.join(config, "probe-%d.log" % time.monotonic_ns())
        with open(self.log, "w") as out:
            self.process = subprocess.Popen([PROBE, *args], cwd=APP_DIR, stdout=out, stderr=subprocess.STDOUT,
                                            env=dict(desk.env, XDG_CONFIG_HOME=config))

    def output(self):
        with open(self.log, encoding="utf-8", errors="replace") as f:
            return f.read()

    def stop(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait(10)


class Window:
    """A top-level window by title: its id and client rectangle on the screen."""

    def __init__(self, desk, title, visible=True):
        self.desk = desk
        argv = ["xdotool", "search", "--name", "^" + re.escape(title) + "$"]
        if visible:
            argv.insert(2, "--onlyvisible")
        ids = desk.run(argv).split()
        self.id = ids[0] if ids else None

    def client(self):
        info = self.desk.run(["xwininfo", "-id", self.id])
        value = {key: int(re.search(key + r":\s+(-?\d+)", info).group(1))
                 for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")}
        return (value["Absolute upper-left X"], value["Absolute upper-left Y"], value["Width"], value["Height"])

    def frame(self):
        """The outer rectangle, decorations included (what the program stores and centres on)."""
        x, y, w, h = self.client()
        extents = self.desk.run(["xprop", "-id", self.id, "_NET_FRAME_EXTENTS"])
        left, right, top, bottom = (int(v) for v in re.findall(r"\d+", extents.split("=")[1]))
        return (x - left, y - top, w + left + right, h + top + bottom)

    def framed(self):
        """Whether the window manager has put its frame around the window (and said how wide)."""
        return "=" in self.desk.run(["xprop", "-id", self.id, "_NET_FRAME_EXTENTS"])


def find_window(desk, title, timeout=10, visible=True):
    window = wait_for(lambda: (lambda w: w if w.id else None)(Window(desk, title, visible)), timeout)
    if not window:
        raise AssertionError("no window " + title)
    return window


class Screen:
    """One screenshot, read back as raw RGB."""

    def __init__(self, desk, path):
        desk.screenshot(path)
        self.data = subprocess.run(["convert", path, "-depth", "8", "rgb:-"], capture_output=True,
                                   check=True).stdout

    def pixel(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.data[i:i + 3])

    def column(self, x, top, bottom):
        return [self.pixel(x, y) for y in range(top, bottom)]

    def count(self, left, top, right, bottom, predicate):
        return sum(1 for y in range(top, bottom) for x in range(left, right) if predicate(self.pixel(x, y)))


def runs(colours):
    """Runs of equal colours as (colour, start, length)."""
    result = []
    for i, colour in enumerate(colours):
        if result and result[-1][0] == colour:
            result[-1][2] += 1
        else:
            result.append([colour, i, 1])
    return [tuple(r) for r in result]


def reddish(p):
    return p[0] > 120 and p[0] - max(p[1], p[2]) > 50


class HistoryWindowTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=False, tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-history-")
        self.addCleanup(shutil.rmtree, self.config, True)
        os.makedirs(os.path.join(self.config, "Tolvane"))
        self.settings = os.path.join(self.config, "Tolvane", "settings.xml")
        with open(self.settings, "w", encoding="utf-8") as f:
            f.write(SETTINGS.format(x=100, y=150, w=420, h=460))

    def probe(self, *args):
        probe = Probe(self.desk, self.config, *args)
        self.addCleanup(probe.stop)
        return probe

    def shot_showing(self, name, window, colours):
        """A screenshot once the list shows rows of these colours (the last one taken when it never does)."""
        screens = []

        def shows():
            screens.append(Screen(self.desk, os.path.join(self.config, name)))
            return [r[0] for r in self.rows(screens[-1], window)] == colours
        wait_for(shows, 10)
        return screens[-1]

    def rows(self, screen, window):
        """The list rows as (colour, top, height), read down a line right of the column."""
        x, y, w, h = window.client()
        line = runs(screen.column(x + w - 6, y, y + h - 50))
        return [r for r in line if r[0] in (EVEN, ODD, SELECTION) and r[2] > 20]

    def test_rows_buttons_double_click_close_and_placement(self):
        probe = self.probe("history")
        history = find_window(self.desk, "Alarm History")
        # The toolkit sizes the window once more when it learns how wide the frame is: read it after that.
        placed = wait_for_value(lambda: history.frame() if history.framed() else None, (100, 150, 420, 460), 5)
        self.assertEqual(placed, (100, 150, 420, 460), "opens at the stored placement")
        x, y, w, h = history.client()

        screen = self.shot_showing("rows.png", history, [EVEN, ODD, EVEN, ODD])
        rows = self.rows(screen, history)
        self.assertEqual([r[0] for r in rows], [EVEN, ODD, EVEN, ODD], "four rows, alternating")
        row_height = rows[0][2]
        self.assertTrue(all(r[2] == row_height for r in rows))
        tops = [y + r[1] for r in rows]
        # Only the failed run ("Tea", row 1) has red text, on its second line.
        red = [screen.count(x + 30, t, x + w - 20, t + row_height, reddish) for t in tops]
        self.assertGreater(red[1], 20)
        self.assertEqual([red[0], red[2], red[3]], [0, 0, 0])
        self.assertGreater(screen.count(x + 30, tops[1] + row_height // 2, x + w - 20, tops[1] + row_height,
                                        reddish), 20, "the failure is on the second line")
        # The history icon at the left of every row.
        for t in tops:
            self.assertGreater(screen.count(x + 8, t + 8, x + 24, t + 24, lambda p: p not in (EVEN, ODD)), 30)

        # Selecting row 1 draws the rounded selection box.
        self.desk.run(["xdotool", "mousemove", "--window", history.id, "200", str(tops[1] - y + 10), "click", "1"])
        screen = self.shot_showing("selected.png", history, [EVEN, SELECTION, EVEN, ODD])
        self.assertEqual([r[0] for r in self.rows(screen, history)], [EVEN, SELECTION, EVEN, ODD])
        self.assertNotEqual(screen.pixel(x, tops[1]), SELECTION, "the box has rounded corners")

        # A double click reveals the entry's alarm; one whose alarm was deleted leads nowhere. The
        # row that leads nowhere goes first: once the other one's reveal is out, both were handled.
        for row in (2, 0):
            self.desk.run(["xdotool", "mousemove", "--window", history.id, "200", str(tops[row] - y + 10),
                           "click", "--repeat", "2", "--delay", "80", "1"])
        wait_for(lambda: "reveal " in probe.output(), 10)
        self.assertEqual(re.findall(r"reveal (.*)", probe.output()), ["Wake up"])

        # "Remove Selected" on row 1 (selected again): the next entry moves up, selected.
        buttons_y = str(h - 18)
        self.desk.run(["xdotool", "mousemove", "--window", history.id, "200", str(tops[1] - y + 10), "click", "1"])
        self.desk.run(["xdotool", "mousemove", "--window", history.id, str(w // 2 + 60), buttons_y, "click", "1"])
        screen = self.shot_showing("removed.png", history, [EVEN, SELECTION, EVEN])
        self.assertEqual([r[0] for r in self.rows(screen, history)], [EVEN, SELECTION, EVEN])
        self.assertEqual(screen.count(x + 30, tops[1], x + w - 20, tops[1] + row_height, reddish), 0,
                         "the failed entry is gone")

        # "Clear History" empties the list.
        self.desk.run(["xdotool", "mousemove", "--window", history.id, "40", buttons_y, "click", "1"])
        screen = self.shot_showing("cleared.png", history, [])
        self.assertEqual(self.rows(screen, history), [])

        # Moving the window stores its placement.
        self.desk.run(["xdotool", "windowmove", history.id, "300", "200"])
        self.assertTrue(wait_for(lambda: re.search(r'<history>\s*<position x="\d+" y="\d+"/>', open(
            self.settings).read()) and 'x="100"' not in open(self.settings).read().split("<history>")[1], 5))

        # Closing hides the window; the program goes on.
        self.desk.run(["xdotool", "windowactivate", "--sync", history.id, "key", "alt+F4"])
        self.assertTrue(wait_for(lambda: Window(self.desk, "Alarm History").id is None, 5))
        self.assertIsNotNone(Window(self.desk, "Alarm History", visible=False).id)
        self.assertIsNone(probe.process.poll())


class MessageBoxTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=False, tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-boxes-")
        self.addCleanup(shutil.rmtree, self.config, True)

    def open_box(self, kind, caption, owner):
        probe = Probe(self.desk, self.config, *kind, *(str(v) for v in owner))
        self.addCleanup(probe.stop)
        box = find_window(self.desk, caption)
        owner = find_window(self.desk, "Probe Owner")
        self.assertTrue(wait_for(lambda: box.framed() and owner.framed(), 5), "the window manager did not frame " +
                        caption)
        return probe, box, owner.frame()

    def finish(self, probe, box, *keys):
        self.desk.run(["xdotool", "windowactivate", "--sync", box.id, "key", *keys])
        self.assertEqual(probe.process.wait(10), 0)
        return probe.output()

    def test_boxes_are_centred_over_their_owner_and_kept_on_the_screen(self):
        # Near the right edge: the box's right edge sits on the screen's edge.
        probe, box, owner = self.open_box(["box", "warning"], "Load Failed", (1700, 400, 200, 200))
        bx, by, bw, bh = box.frame()
        self.assertEqual(owner, (1700, 400, 200, 200))
        self.assertEqual(bx + bw, SCREEN_W)
        self.assertEqual(by, 400 + (200 - bh) // 2)
        self.assertIn("answer ok", self.finish(probe, box, "Escape"))

        # Partly above the top: the box opens at y = 0, centred across.
        probe, box, owner = self.open_box(["box", "ask"], "Confirm Delete?", (600, -100, 400, 300))
        bx, by, bw, bh = box.frame()
        self.assertEqual(by, 0)
        self.assertEqual(bx, owner[0] + int((owner[2] - bw) / 2))
        self.assertIn("answer no", self.finish(probe, box, "Escape"))

    def test_ask_yes_no_is_true_only_for_yes(self):
        # Enter takes the default Yes; Tab then Enter presses No; Esc and the close box say No.
        for keys, answer in ((["Return"], "yes"), (["Tab", "Return"], "no"), (["Escape"], "no"), (["alt+F4"], "no")):
            probe, box, _ = self.open_box(["box", "ask"], "Confirm Delete?", (500, 300, 600, 400))
            self.assertIn("answer " + answer, self.finish(probe, box, *keys), keys)

    def test_about_box_ends_with_escape_enter_or_the_close_box(self):
        for keys in ("Escape", "Return", "alt+F4"):
            probe, box, owner = self.open_box(["about"], "About Tolvane", (500, 200, 800, 600))
            bx, by, bw, bh = box.frame()
            self.assertEqual((bx, by), (500 + (800 - bw) // 2, 200 + (600 - bh) // 2))
            self.assertIn("about closed", self.finish(probe, box, keys))

    @unittest.skipIf(shutil.which("xdg-open"), "a browser launcher is installed")
    def test_about_box_reports_a_missing_browser_over_itself(self):
        # This desktop has no browser (no xdg-open on the PATH), so opening the site fails.
        probe, box, _ = self.open_box(["about"], "About Tolvane", (500, 200, 800, 600))
        self.desk.run(["xdotool", "windowactivate", "--sync", box.id, "key", "shift+Tab", "Return"])
        warning = find_window(self.desk, "Unable to load...")
        about = box.frame()
        wx_, wy, ww, wh = warning.frame()
        self.assertEqual((wx_, wy), (about[0] + (about[2] - ww) // 2, about[1] + (about[3] - wh) // 2))
        self.desk.run(["xdotool", "windowactivate", "--sync", warning.id, "key", "Return"])
        self.assertTrue(wait_for(lambda: Window(self.desk, "Unable to load...").id is None, 5))
        self.assertIsNotNone(Window(self.desk, "About Tolvane").id)
        probe.stop()


if __name__ == "__main__":
    unittest.main()
