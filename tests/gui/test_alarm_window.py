"""The alarm window on a composited desktop: one effect set runs on the real window with the
clock held at a known elapsed time (alarm_window_probe), and the screen is read back pixel by
pixel. The image is a solid colour made here; the mask is "Diamond" from data/masks.xml, which
is fully transparent in the corners of the image's rectangle and opaque at its centre."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, Desktop, stop, wait_for  # noqa: E402

PROBE = os.environ.get("ALARM_WINDOW_PROBE",
                       os.path.join(os.path.dirname(__file__), "../../build/tests/alarm_window_probe"))
COLOUR = (200, 40, 120)
WIDTH, HEIGHT = 1001, 601
# Centred on 1920 x 1080 with truncation: (1920 - 1001) / 2 = 459.5, (1080 - 601) / 2 = 239.5.
LEFT, TOP = 459, 239
CENTRE = (LEFT + WIDTH // 2, TOP + HEIGHT // 2)
CORNERS = [(LEFT + 2, TOP + 2), (LEFT + WIDTH - 3, TOP + 2), (LEFT + 2, TOP + HEIGHT - 3),
           (LEFT + WIDTH - 3, TOP + HEIGHT - 3)]


def close_to(actual, expected, tolerance):
    return all(abs(a - e) <= tolerance for a, e in zip(actual, expected))


class AlarmWindowOnScreen(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(tray=False).__enter__()
        cls.tmp = tempfile.mkdtemp(prefix="tolvane-alarm-window-")
        cls.image = os.path.join(cls.tmp, "solid.png")
        subprocess.run(["convert", "-size", f"{WIDTH}x{HEIGHT}", "xc:rgb(%d,%d,%d)" % COLOUR, cls.image],
                       check=True)
        cls.desktop_shot = cls.shot("desktop.png")

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    @classmethod
    def shot(cls, name):
        path = os.path.join(cls.tmp, name)
        cls.desk.screenshot(path)
        return path

    @staticmethod
    def pixel(path, x, y):
        text = subprocess.run(["convert", path, "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-"],
                              capture_output=True, text=True, check=True).stdout
        match = re.search(r"^0,0: \((\d+),(\d+),(\d+)", text, re.MULTILINE)
        if match is None:
            raise AssertionError("unreadable pixel: " + text)
        return tuple(int(v) for v in match.groups())

    def start_probe(self, fade_in, display, fade_out, elapsed, mask="Diamond"):
        out_path = os.path.join(self.tmp, "probe-%d.out" % elapsed)
        with open(out_path, "w") as out:
            argv = [PROBE, self.image, mask, str(fade_in), str(display), str(fade_out), str(elapsed)]
            probe = subprocess.Popen(argv, cwd=APP_DIR, env=self.desk.env, stdout=out, stderr=subprocess.STDOUT)
        self.addCleanup(stop, probe)

        def output():
            with open(out_path, encoding="utf-8") as f:
                return f.read()
        probe.output = output
        self.assertTrue(wait_for(lambda: "frame " in probe.output(), 20), probe.output())
        return probe

    def visible_alarm_windows(self):
        return self.desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Alarm Window$"]).split()

    def settled_shot(self, name, expect_centre, tolerance):
        """Screenshots until the centre shows the expected colour (the compositor draws a little
        after the window is mapped); gives the last screenshot."""
        path = os.path.join(self.tmp, name)
        wait_for(lambda: close_to(self.pixel(self.shot(name), *CENTRE), expect_centre, tolerance), 10, 0.2)
        return path

    def test_display_frame_is_centred_and_shaped_by_the_mask_and_a_right_click_ends_it(self):
        probe = self.start_probe(fade_in=0, display=5, fade_out=2, elapsed=1000)
        self.assertIn(f"frame active=1 x={LEFT} y={TOP} width={WIDTH} height={HEIGHT} alpha=255", probe.output())

        windows = self.visible_alarm_windows()
        self.assertEqual(len(windows), 1)
        geometry = self.desk.run(["xdotool", "getwindowgeometry", windows[0]])
        self.assertIn(f"Position: {LEFT},{TOP}", geometry)
        self.assertIn(f"Geometry: {WIDTH}x{HEIGHT}", geometry)
        state = self.desk.run(["xprop", "-id", windows[0], "_NET_WM_STATE"])
        self.assertIn("_NET_WM_STATE_SKIP_TASKBAR", state)
        self.assertIn("_NET_WM_STATE_ABOVE", state)

        shot = self.settled_shot("display.png", COLOUR, 2)
        self.assertTrue(close_to(self.pixel(shot, *CENTRE), COLOUR, 2), self.pixel(shot, *CENTRE))
        for corner in CORNERS:
            self.assertEqual(self.pixel(shot, *corner), self.pixel(self.desktop_shot, *corner), corner)

        # Where the mask leaves the image transparent the window takes no mouse press. (A left
        # one: the window manager answers a right press that reaches it with a menu.) The probe
        # has handled the press once it reports the pointer coming back in over the picture.
        entered = probe.output().count("pointer in")
        self.desk.run(["xdotool", "mousemove", str(CORNERS[0][0]), str(CORNERS[0][1]), "click", "1"])
        self.desk.run(["xdotool", "mousemove", str(CENTRE[0]), str(CENTRE[1])])
        self.assertTrue(wait_for(lambda: probe.output().count("pointer in") > entered or "clicked" in probe.output(),
                                 10), probe.output())
        self.assertNotIn("clicked", probe.output())

        self.desk.run(["xdotool", "mousemove", str(CENTRE[0]), str(CENTRE[1]), "click", "3"])
        self.assertTrue(wait_for(lambda: "stopped" in probe.output(), 10), probe.output())
        self.assertIn("clicked\nstopped", probe.output())
        self.assertTrue(wait_for(lambda: not self.visible_alarm_windows(), 10))
        shot = self.settled_shot("stopped.png", self.pixel(self.desktop_shot, *CENTRE), 0)
        self.assertEqual(self.pixel(shot, *CENTRE), self.pixel(self.desktop_shot, *CENTRE))

        probe.terminate()
        self.assertEqual(probe.wait(10), 0)

    def test_fade_frame_is_blended_with_the_desktop_by_its_alpha_and_a_left_click_ends_it(self):
        # Fade-out from 5000 to 7000: at 6000 the frame's alpha is 255 - truncate(0.5 * 255) = 128.
        probe = self.start_probe(fade_in=0, display=5, fade_out=2, elapsed=6000)
        self.assertIn("alpha=128", probe.output())
        under = self.pixel(self.desktop_shot, *CENTRE)
        expected = tuple(round(c * 128 / 255 + u * (1 - 128 / 255)) for c, u in zip(COLOUR, under))
        shot = self.settled_shot("fade.png", expected, 3)
        self.assertTrue(close_to(self.pixel(shot, *CENTRE), expected, 3), (self.pixel(shot, *CENTRE), expected))
        for corner in CORNERS:
            self.assertEqual(self.pixel(shot, *corner), self.pixel(self.desktop_shot, *corner), corner)

        self.desk.run(["xdotool", "mousemove", str(CENTRE[0]), str(CENTRE[1]), "click", "1"])
        self.assertTrue(wait_for(lambda: "stopped" in probe.output(), 10), probe.output())
        self.assertTrue(wait_for(lambda: not self.visible_alarm_windows(), 10))
        probe.terminate()
        self.assertEqual(probe.wait(10), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
