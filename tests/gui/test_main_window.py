"""The main window and the tray icon as a user meets them, with the real Tolvane on a desktop
with a compositor and a tray: a stored alarm fires in its minute and ends in the history, an
alarm whose image is missing is marked in its row from the start and rings with the built-in
picture and its own sound, closing hides to the tray and a tray click
brings the window back, the tray menu ends a running alarm, and File > Exit saves and ends
with code 0."""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, fake_clock_env, forget_fake_clock, output_of, stop, wait_for, wait_for_steady  # noqa: E402

ALARM = ('<alarm version="1" name="{name}" desc="{desc}" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="{days}" active="{active}"><effect>'
         '<visual version="1" image="{image}" mask="Soft Circle" fade_in="1" display="{display}" fade_out="1"/>'
         '<audio version="1" media="{media}" fade_in="0" fade_out="0" start="0" duration="{sound}"/>'
         '</effect></alarm>')

SCREEN_W, SCREEN_H = 1920, 1080
# trayer sits at the top right; the program's icon is the only one, at its right end.
TRAY_ICON = (SCREEN_W - 12, 12)
GREEN = (0x20, 0xC0, 0x40)  # the test image's colour
# Alarms that are due fire in this minute. The program's wall clock starts two seconds before it
# (libfaketime), so no test waits for a real minute to begin.
DUE = datetime.datetime(2026, 12, 16, 7, 30)
CLOCK_START = DUE - datetime.timedelta(seconds=2)


# A whole settings file (a partial one is replaced), with the snooze length to use.
SETTINGS_WITH_SNOOZE = ('<config><window><position x="100" y="100"/><size x="400" y="416" maximized="false"/>'
                        '</window><history><position x="600" y="100"/><size x="300" y="400" maximized="false"/>'
                        '</history><options build_number="0" check_updates="false" snooze_minutes="{minutes}"/>'
                        '</config>')


# Settings that sort the list by name, with known column widths: a test finds a row by its name's
# place and a cell by its column. The window is wide enough for the five columns.
LIST_WIDTHS = (200, 60, 120, 130, 100)
SETTINGS_SORTED_BY_NAME = ('<config><window><position x="100" y="100"/><size x="700" y="500" maximized="false"/>'
                           '</window><history><position x="600" y="100"/><size x="300" y="400" maximized="false"/>'
                           '</history><options build_number="0" check_updates="false"/>'
                           '<alarm_list sort_column="name" sort_descending="false" column_widths="%s"/></config>'
                           % ",".join(str(w) for w in LIST_WIDTHS))
STATUS_X = sum(LIST_WIDTHS[:4])


def today_bit(now):
    # Sunday 0x80, Monday 0x02 ... Saturday 0x40; Python counts Monday as 0.
    return 0x80 if now.weekday() == 6 else 1 << (now.weekday() + 1)


def alarm_xml(name, now=None, image="", media="", display=2, sound=0, active=True, due=True, desc=""):
    when = now if due else now + datetime.timedelta(hours=12)
    return ALARM.format(name=name, desc=desc, hour=when.hour, minute=when.minute,
                        days=today_bit(when), active="true" if active else "false",
                        image=image, media=media, display=display, sound=sound)


def is_green(pixel):
    r, g, b = pixel
    return g > 120 and g > r + 50 and g > b + 50


def builtin_clock_pixels(rows):
    """How many pixels have the built-in clock's red (its rim and bells), after fades and masks."""
    return sum(1 for row in rows for r, g, b in row if r > 150 and g < 110 and b < 100 and r > g + 100)


def read_text(path):
    try:
        with open(path) as f:
            return f.read()
    except FileNotFoundError:
        return ""


def is_red(pixel):
    # Thin anti-aliased text: its core pixels are red, lighter at the edges.
    r, g, b = pixel
    return r > 150 and r > g + 90 and r > b + 90


class MainWindow(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop().__enter__()
        cls.media = tempfile.mkdtemp(prefix="tolvane-media-")
        cls.image = os.path.join(cls.media, "green.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % GREEN, cls.image], check=True)
        cls.sound = os.path.join(cls.media, "tone.wav")
        subprocess.run(["sox", "-n", "-r", "22050", "-c", "1", cls.sound, "synth", "3", "sine", "440"],
                       check=True)

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)
        shutil.rmtree(cls.media, ignore_errors=True)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-config-")
        self.data = os.path.join(self.config, "Tolvane")
        os.makedirs(self.data)
        self.addCleanup(shutil.rmtree, self.config, True)
        # TOLVANE_KEEP_SHOTS=<folder> keeps the screenshots for a look.
        self.shots = os.environ.get("TOLVANE_KEEP_SHOTS") or tempfile.mkdtemp(prefix="tolvane-shots-")
        if not os.environ.get("TOLVANE_KEEP_SHOTS"):
            self.addCleanup(shutil.rmtree, self.shots, True)
        self.shot_count = 0

    # ---- driving the program ----

    def start(self, *alarms, clock_start=None, extra_env=None):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + "".join(alarms) + "</alarms>")
        env = dict(extra_env or {})
        env.update(fake_clock_env(clock_start) if clock_start else {})
        app = self.desk.start_tolvane(self.config, extra_env=env)
        if clock_start:
            self.addCleanup(forget_fake_clock, app)
        self.addCleanup(stop, app)
        self.app = app
        self.main = wait_for(lambda: self.window("^Tolvane$"), 20)
        self.assertTrue(self.main, "the main window did not appear: " + output_of(app))
        return app

    def window(self, name, visible=True):
        """The top-level window of that name. The tray icon is a small window of the program's
        name too, embedded in the tray, so small windows do not count."""
        argv = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", name]
        for window in self.desk.run(argv).split():
            try:
                if self.geometry(window)[2] >= 100:
                    return window
            except (KeyError, ValueError):
                pass  # gone meanwhile
        return None

    def geometry(self, window):
        """The window's client area on screen: x, y, width, height."""
        values = dict(line.split("=", 1) for line in
                      self.desk.run(["xdotool", "getwindowgeometry", "--shell", window]).split())
        return int(values["X"]), int(values["Y"]), int(values["WIDTH"]), int(values["HEIGHT"])

    def activate(self, window, name):
        self.desk.run(["xdotool", "windowactivate", "--sync", window])
        self.assertTrue(wait_for(lambda: self.active_window_name() == name, 5), "cannot activate " + name)

    def active_window_name(self):
        return self.desk.active_window_name()

    def open_menu(self, *xdotool_args):
        """Sends the input that opens a menu and waits until the menu is on the screen."""
        self.desk.run(["xdotool", *xdotool_args])
        self.assertTrue(wait_for(self.desk.popup_ids, 5), "no menu opened after " + " ".join(xdotool_args))

    def close_menu(self):
        self.desk.run(["xdotool", "key", "Escape"])
        self.assertTrue(wait_for(lambda: not self.desk.popup_ids(), 5), "Escape did not close the menu")

    def open_tray_menu(self):
        """Right-clicks the tray icon; gives the menu's box once it is drawn."""
        self.open_menu("mousemove", str(TRAY_ICON[0]), str(TRAY_ICON[1]), "click", "3")
        return wait_for_steady(lambda: (lambda box: box if box[3] else None)(self.menu_box()), 5) or (0, 0, 0, 0)

    def pixels(self, x, y, width, height):
        """Rows of (r, g, b) of a screen rectangle, from a fresh screenshot."""
        self.shot_count += 1
        path = os.path.join(self.shots, "%s-%d.png" % (self._testMethodName[5:30], self.shot_count))
        self.desk.screenshot(path)
        raw = subprocess.run(["convert", path, "-crop", "%dx%d+%d+%d" % (width, height, x, y), "+repage",
                              "-depth", "8", "rgb:-"], capture_output=True, check=True).stdout
        flat = [tuple(raw[i:i + 3]) for i in range(0, len(raw), 3)]
        return [flat[row * width:(row + 1) * width] for row in range(height)]

    def screen_centre(self):
        return self.pixels(SCREEN_W // 2 - 2, SCREEN_H // 2 - 2, 5, 5)[2][2]

    def tray_menu_height(self):
        """Opens the tray menu, measures it and closes it again."""
        height = self.open_tray_menu()[3]
        self.close_menu()
        return height

    def menu_box(self):
        """The pop-up menu below the tray: the bright box left of and below the pointer."""
        area = self.pixels(SCREEN_W - 400, 24, 400, 200)
        rows = [y for y, row in enumerate(area) if sum(1 for p in row if min(p) > 0xF0) > 40]
        columns = [x for x in range(400) if any(min(area[y][x]) > 0xF0 for y in rows)]
        if not rows or not columns:
            return (0, 0, 0, 0)
        return (SCREEN_W - 400 + columns[0], 24 + rows[0], columns[-1] - columns[0] + 1, rows[-1] - rows[0] + 1)

    def row_bands(self, window):
        """The list rows of the main window as (top, bottom) on screen, found by their colours
        (the selected one by the theme's selection blue)."""
        x, y, width, height = self.geometry(window)
        column = [row[0] for row in self.pixels(x + 4, y, 1, height)]
        bands, start, colour = [], None, None
        for i, p in enumerate(column + [(0, 0, 0)]):
            selected = p[2] > 150 and p[2] > p[0] + 60
            kind = p if p in ((0xEB, 0xEB, 0xEB), (0xFA, 0xFA, 0xFA)) or selected else None
            if kind != colour:
                if colour is not None and i - start > 10:
                    bands.append((y + start, y + i))
                start, colour = i, kind
        return bands

    def wait_for_history_in_front(self):
        self.assertTrue(wait_for(lambda: self.window("^Alarm History$"), 20), "the history window did not show")
        self.assertTrue(wait_for(lambda: self.active_window_name() == "Alarm History", 5),
                        "the history window is not in front: " + self.active_window_name())
        return self.window("^Alarm History$")

    def history_lists_an_entry(self, history):
        x, y, width, height = self.geometry(history)
        area = self.pixels(x, y, width, min(height, 150))
        row_colours = ((0xEB, 0xEB, 0xEB), (0x00, 0x00, 0x60))
        return sum(1 for row in area for p in row if p in row_colours) > width * 10

    # ---- the cases ----

    def test_an_alarm_due_now_shows_its_image_and_then_the_history_lists_it(self):
        self.start(alarm_xml("Tea is ready", DUE, image=self.image, media=self.sound, display=2, sound=2),
                   clock_start=CLOCK_START)
        shown = wait_for(lambda: is_green(self.screen_centre()), 15, interval=0.2)
        self.assertTrue(shown, "the alarm image never covered the screen centre")
        history = self.wait_for_history_in_front()
        self.assertFalse(is_green(self.screen_centre()), "the alarm window is still showing")
        self.assertTrue(self.history_lists_an_entry(history))
        x, y, width, height = self.geometry(history)
        self.assertFalse(any(is_red(p) for row in self.pixels(x, y, width, height) for p in row),
                         "a run that worked must not be shown as failed")

    def test_a_missing_picture_shows_in_its_row_at_once_and_rings_with_the_built_in_picture_and_its_sound(self):
        missing = os.path.join(self.media, "moved away.png")
        trace = os.path.join(self.config, "audio-trace.txt")
        # Sorted by name, rows 1, 3 and 5 share a background (row 0 takes the selection when the
        # list takes the focus): row 1 rings, row 3 is fine, row 5 never rings in this test, so
        # what its row says comes from the check at start.
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS_SORTED_BY_NAME)
        self.start(alarm_xml("A filler", DUE, image=self.image, due=False),
                   alarm_xml("B Moved", DUE, image=missing, media=self.sound, display=3, sound=3),
                   alarm_xml("C Later", DUE, image=self.image, due=False),
                   alarm_xml("D Fine", DUE, image=self.image, due=False),
                   alarm_xml("E Tomorrow", DUE, image=self.image, due=False),
                   alarm_xml("F Lost", DUE, image=missing, media=self.sound, due=False),
                   clock_start=CLOCK_START, extra_env={"VEMO_AUDIO_TRACE": trace})
        # The built-in clock's red rim in the middle of the screen, and its own sound heard.
        shown = wait_for(lambda: builtin_clock_pixels(self.pixels(SCREEN_W // 2 - 300, SCREEN_H // 2 - 300, 600,
                                                                   600)) > 5000, 15, interval=0.2)
        self.assertTrue(shown, "the built-in picture did not show")
        self.assertTrue(wait_for(lambda: "audible " in read_text(trace), 10), "nothing was heard: " + read_text(trace))
        self.assertFalse(is_green(self.screen_centre()))
        history = self.wait_for_history_in_front()
        x, y, width, height = self.geometry(history)
        self.assertGreater(sum(1 for row in self.pixels(x, y, width, height) for p in row if is_red(p)), 15,
                           "the history does not show what failed")

        self.activate(self.main, "Tolvane")
        bands = wait_for_steady(lambda: self.row_bands(self.main), 5) or []
        self.assertGreaterEqual(len(bands), 6, bands)
        mx = self.geometry(self.main)[0]

        def status_cell(band):
            return self.pixels(mx + STATUS_X + 2, band[0] + 2, LIST_WIDTHS[4] - 4, band[1] - band[0] - 4)

        rang, fine, never_rang = (status_cell(bands[i]) for i in (1, 3, 5))
        self.assertNotEqual(rang, fine, "the alarm that rang with the built-in picture reads as active")
        self.assertEqual(never_rang, rang, "a missing file is not shown before the alarm's minute")

    def test_an_alarm_whose_image_is_missing_is_marked_and_the_history_shows_the_failure_in_red(self):
        # It rings with the built-in picture; its row says "Missing" and the history what failed.
        now = DUE
        missing = os.path.join(self.media, "gone.png")
        # Sorted by name, rows 1, 3 and 5 share a background, so their status cells differ only
        # by their text (row 0 takes the selection when the list takes the focus).
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS_SORTED_BY_NAME)
        self.start(alarm_xml("A filler", now, image=self.image, due=False),
                   alarm_xml("B Missing", now, image=missing),
                   alarm_xml("C Later", now, image=self.image, due=False),
                   alarm_xml("D Active one", now, image=self.image, due=False),
                   alarm_xml("E Off", now, image=self.image, active=False),
                   alarm_xml("F Off too", now, image=self.image, active=False), clock_start=CLOCK_START)
        history = self.wait_for_history_in_front()
        x, y, width, height = self.geometry(history)
        red = sum(1 for row in self.pixels(x, y, width, height) for p in row if is_red(p))
        self.assertGreater(red, 15, "no red failure text in the history")

        self.activate(self.main, "Tolvane")
        # Raised over the history window, the list draws again: read the rows once they hold still.
        bands = wait_for_steady(lambda: self.row_bands(self.main), 5) or []
        self.assertGreaterEqual(len(bands), 6, bands)
        mx = self.geometry(self.main)[0]

        def status_cell(band):
            return self.pixels(mx + STATUS_X + 2, band[0] + 2, LIST_WIDTHS[4] - 4, band[1] - band[0] - 4)

        invalid, active, disabled = (status_cell(bands[i]) for i in (1, 3, 5))
        self.assertTrue(any(min(p) < 0x90 for row in invalid for p in row), "the status cell is empty")
        self.assertNotEqual(invalid, active, "the failed alarm still reads like an active one")
        self.assertNotEqual(invalid, disabled, "the failed alarm reads like a disabled one")

    def test_closing_hides_to_the_tray_and_a_tray_click_shows_the_window_again(self):
        self.start()
        self.activate(self.main, "Tolvane")
        self.desk.run(["xdotool", "key", "alt+F4"])
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$") is None, 5), "alt+F4 did not hide the window")
        self.assertIsNone(self.app.poll(), "closing the window must not end the program")
        icon = self.pixels(TRAY_ICON[0] - 10, TRAY_ICON[1] - 10, 20, 20)
        self.assertTrue(any(is_red(p) for row in icon for p in row), "the tray icon is gone")

        self.desk.run(["xdotool", "mousemove", str(TRAY_ICON[0]), str(TRAY_ICON[1]), "click", "1"])
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$"), 5), "a tray click did not bring the window back")

    def test_a_second_start_brings_the_hidden_window_back_and_ends(self):
        self.start()
        self.activate(self.main, "Tolvane")
        self.desk.run(["xdotool", "key", "alt+F4"])
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$") is None, 5), "alt+F4 did not hide the window")
        second = self.desk.start_tolvane(self.config)
        self.assertEqual(second.wait(10), 0, "the second start must end at once")
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$"), 5), "the hidden window did not come back")
        self.assertIsNone(self.app.poll(), "the first instance must keep running")

    def test_the_tray_menu_ends_a_running_alarm(self):
        idle_height = None
        self.start(alarm_xml("Long one", DUE, image=self.image, display=60), clock_start=CLOCK_START)
        self.assertTrue(wait_for(lambda: is_green(self.screen_centre()), 15, interval=0.2), "the alarm did not start")
        box = self.open_tray_menu()
        self.assertGreater(box[3], 0, "no tray menu")
        # Two items: "End Running Alarm" first; choose it.
        self.desk.run(["xdotool", "mousemove", str(box[0] + box[2] // 2), str(box[1] + box[3] // 4), "click", "1"])
        self.assertTrue(wait_for(lambda: not is_green(self.screen_centre()), 5, interval=0.2),
                        "the alarm kept running")
        self.wait_for_history_in_front()
        idle_height = self.tray_menu_height()
        self.assertGreater(idle_height, 0)
        self.assertLess(idle_height, box[3] * 0.75, "the menu still offers more than E&xit when nothing runs")

    def test_the_tray_menu_snoozes_a_running_alarm_which_rings_again_after_the_snooze_length(self):
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS_WITH_SNOOZE.format(minutes=1))
        self.start(alarm_xml("Snoozy", DUE, image=self.image, display=60), clock_start=CLOCK_START)
        self.assertTrue(wait_for(lambda: is_green(self.screen_centre()), 15, interval=0.2), "the alarm did not start")
        running_menu = self.open_tray_menu()
        # Three items: "End Running Alarm", "Snooze Running Alarm", "E&xit"; the middle one.
        self.desk.run(["xdotool", "mousemove", str(running_menu[0] + running_menu[2] // 2),
                       str(running_menu[1] + running_menu[3] // 2), "click", "1"])
        self.assertTrue(wait_for(lambda: not is_green(self.screen_centre()), 5, interval=0.2),
                        "the snooze did not end the run")
        snoozed_at = time.monotonic()
        self.wait_for_history_in_front()
        # While the snooze waits the menu offers "Cancel Snooze" and "E&xit".
        waiting_height = self.tray_menu_height()
        self.assertLess(waiting_height, running_menu[3] * 0.9)
        self.assertGreater(waiting_height, running_menu[3] * 0.5, "no Cancel Snooze beside E&xit")
        self.activate(self.main, "Tolvane")
        self.desk.screenshot(os.path.join(self.shots, "snoozed-row.png"))
        self.assertTrue(wait_for(lambda: is_green(self.screen_centre()), 120, interval=0.5),
                        "the snoozed alarm did not ring again")
        self.assertGreater(time.monotonic() - snoozed_at, 30, "it rang again long before its minute")

    def test_file_exit_writes_settings_and_alarms_and_ends_with_code_0(self):
        now = datetime.datetime.now()
        app = self.start(alarm_xml("Kept", now, image=self.image, due=False))
        for name in ("settings.xml", "alarms.xml"):
            if os.path.exists(os.path.join(self.data, name)):
                os.remove(os.path.join(self.data, name))
        self.activate(self.main, "Tolvane")
        self.open_menu("key", "alt+f")
        self.desk.run(["xdotool", "key", "x"])
        self.assertEqual(app.wait(20), 0)
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            self.assertIn('name="Kept"', f.read())
        with open(os.path.join(self.data, "settings.xml"), encoding="utf-8") as f:
            self.assertIn("check_updates", f.read())


if __name__ == "__main__":
    unittest.main(verbosity=2)
