"""Tolvane in a Wayland session, as a user of sway meets it: the program chooses XWayland by
itself, its icon sits in the panel's tray (a StatusNotifierItem that swaybar shows), a click on
the icon brings the window back and the panel can read and use its menu, a second start raises
the window, and a due alarm's picture is borderless, above a fullscreen window, ended by a click.
The panel that restarts gets the icon again."""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, fake_clock_env, wait_for  # noqa: E402
from test_main_window import CLOCK_START, DUE, GREEN, alarm_xml, is_green  # noqa: E402
from wayland_desktop import SCREEN_H, SCREEN_W, WaylandDesktop  # noqa: E402

BLUE = (0x33, 0x66, 0xCC)
CENTRE = (SCREEN_W // 2, SCREEN_H // 2)  # where the alarm's picture shows


def is_blue(pixel):
    return abs(pixel[0] - BLUE[0]) < 24 and abs(pixel[1] - BLUE[1]) < 24 and abs(pixel[2] - BLUE[2]) < 24


class WaylandSession(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = WaylandDesktop().__enter__()
        # The session's user may not reach the build folder (a checkout under /root): it runs a
        # copy of the program folder of its own.
        cls.app_dir = os.path.join(cls.desk.user_dir("program"), "app")
        shutil.copytree(APP_DIR, cls.app_dir, symlinks=True)
        cls.desk.give_to_user(cls.app_dir)
        cls.media = cls.desk.user_dir("media")
        cls.image = os.path.join(cls.media, "green.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % GREEN, cls.image], check=True)
        cls.desk.give_to_user(cls.image)

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.config = self.desk.user_dir("config-%s" % self._testMethodName[-24:])
        self.data = os.path.join(self.config, "Tolvane")
        # TOLVANE_KEEP_SHOTS=<folder> keeps the screenshots for a look.
        self.shots = os.environ.get("TOLVANE_KEEP_SHOTS") or tempfile.mkdtemp(prefix="tolvane-shots-")
        if not os.environ.get("TOLVANE_KEEP_SHOTS"):
            self.addCleanup(shutil.rmtree, self.shots, True)

    def start(self, alarms="", extra_env=None):
        os.makedirs(self.data, exist_ok=True)
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>%s</alarms>" % alarms)
        app = self.desk.start_tolvane(self.config, app_dir=self.app_dir, extra_env=extra_env)
        self.addCleanup(self.desk.stop, app)
        # Mapped; behind a fullscreen window it is not visible.
        self.assertTrue(wait_for(lambda: self.main_window(app), 20), "the main window did not show: " + self.output(app))
        return app

    @staticmethod
    def output(app):
        with open(app.output_path, encoding="utf-8", errors="replace") as f:
            return f.read()

    def main_window(self, app):
        found = self.desk.find_windows(pid=app.pid, title="Tolvane")
        return found[0] if found else None

    def close_main_window(self, app):
        self.desk.command('[pid=%d title="^Tolvane$"] kill' % app.pid)
        self.assertTrue(wait_for(lambda: self.main_window(app) is None, 10), "closing did not hide the window")
        self.assertIsNone(app.poll(), "closing the window must not end the program")

    def our_item(self):
        items = self.desk.wait_status_notifier_items(1, 20)
        self.assertEqual(len(items), 1, "Tolvane's icon was not registered with the panel's tray")
        return items[0]

    def test_the_panel_shows_the_icon_whose_click_brings_the_window_back_and_whose_menu_it_can_use(self):
        app = self.start()
        main = self.main_window(app)
        self.assertEqual(main["shell"], "xwayland", "Tolvane should have chosen XWayland by itself")
        item = self.our_item()
        properties = self.desk.item_properties(item)
        self.assertEqual(properties["Id"], "tolvane")
        self.assertEqual(properties["ToolTip"][2:], ["Tolvane", "No alarm due"])
        # The next alarm (a line that only informs), Show Tolvane, and Exit in a group of its own.
        self.assertEqual([(e["label"], e["type"], e["enabled"]) for e in self.desk.item_menu(item)],
                         [("No alarm due", "standard", False), ("Show Tolvane", "standard", True),
                          ("", "separator", True), ("E_xit", "standard", True)])
        boxes = wait_for(self.desk.tray_icon_boxes, 10)
        self.assertTrue(boxes, "the panel draws no icon")
        self.desk.screenshot(os.path.join(self.shots, "wayland-tray.png"))

        self.close_main_window(app)
        # A real click on the icon in the panel: swaybar asks the item to activate.
        x, y, width, height = boxes[-1]
        self.desk.click(x + width // 2, y + height // 2)
        self.assertTrue(wait_for(lambda: self.main_window(app), 10), "a click on the icon did not show the window")

        # The panel's menu: Exit ends the program as the menu bar's does, saving first, once its
        # warning that alarms will not ring is answered with Return (Exit).
        self.desk.click_menu_entry(item, 40002)
        self.assertTrue(wait_for(lambda: self.desk.find_windows(title="Exit Tolvane"), 10), "Exit did not warn")
        self.desk.key(0xff0d)
        self.assertEqual(app.wait(20), 0)
        self.assertTrue(os.path.exists(os.path.join(self.data, "settings.xml")))

    def test_a_second_start_raises_the_hidden_window_and_ends(self):
        app = self.start()
        self.our_item()
        self.close_main_window(app)
        second = self.desk.start_tolvane(self.config, app_dir=self.app_dir)
        self.assertEqual(second.wait(20), 0, "the second start must end at once")
        self.assertTrue(wait_for(lambda: self.main_window(app), 10), "the hidden window did not come back")

    def test_a_panel_that_restarts_gets_the_icon_again(self):
        app = self.start()
        self.our_item()
        self.desk.command("reload")
        self.assertTrue(wait_for(lambda: len(self.desk.status_notifier_items()) == 1, 20),
                        "the restarted panel has no icon: %s" % self.desk.status_notifier_items())
        self.assertIsNone(app.poll())

    def ring_above_a_fullscreen_window(self):
        """A fullscreen window, and an alarm that rings over it; gives the window and the program."""
        window = self.desk.show_solid_window(BLUE, fullscreen=True)
        self.addCleanup(window.close)
        clock = fake_clock_env(CLOCK_START)
        app = self.start(alarm_xml("Wake up", DUE, image=self.image, display=60), extra_env=clock)
        self.assertTrue(window.node()["fullscreen_mode"], "the window beneath is not fullscreen any more")
        self.assertTrue(wait_for(lambda: is_green(self.desk.pixel(*CENTRE)), 20, interval=0.2),
                        "the alarm's picture did not show above the fullscreen window: " + self.output(app))
        return window, app

    def test_a_due_alarm_shows_borderless_above_a_fullscreen_window_and_a_click_ends_it(self):
        window, app = self.ring_above_a_fullscreen_window()
        centre = CENTRE
        self.desk.screenshot(os.path.join(self.shots, "wayland-alarm.png"))
        # Borderless and unmanaged: no window of the compositor's, nothing drawn around it.
        self.assertFalse(self.desk.find_windows(title="Alarm: Wake up"))
        self.assertTrue(is_blue(self.desk.pixel(40, SCREEN_H - 40)), "the fullscreen window was covered")

        self.desk.click(*centre)
        self.assertTrue(wait_for(lambda: not is_green(self.desk.pixel(*centre)), 10, interval=0.2),
                        "a click on the picture did not end the alarm")
        self.assertIsNone(app.poll())

    # Xwayland 22.1 (Debian 12) does not hand an X window's input shape on to the compositor: sway
    # takes the whole rectangle as the X window's, and Xwayland, finding no X window under a
    # transparent pixel, drops the click. Newer Xwayland releases pass the input shape on as the
    # surface's input region; this test says so the day it passes here.
    @unittest.expectedFailure
    def test_a_click_on_a_transparent_corner_of_the_picture_reaches_the_window_beneath(self):
        window, app = self.ring_above_a_fullscreen_window()
        corner = (CENTRE[0] - 310, CENTRE[1] - 230)  # inside the 640x480 picture, masked away
        self.assertTrue(is_blue(self.desk.pixel(*corner)))
        self.desk.click(*corner)
        self.assertTrue(window.wait_presses(1, 5), "a click on the transparent corner was lost")
        self.assertTrue(is_green(self.desk.pixel(*CENTRE)), "the alarm did not stay")


if __name__ == "__main__":
    unittest.main(verbosity=2)
