"""What rang stays rung across a crash, with the real program on the test desktop and a faked
wall clock: of two alarms due in the same minute, the first is ended by a press on its picture,
then the program is killed (SIGKILL) while the second rings. Started again within that minute,
it rings the second again but not the first, and the history window's entries of the first run
are still there (history.xml)."""
import datetime
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import PICTURE_GREEN, TolvaneDesktopTest, fake_clock_env, forget_fake_clock, output_of, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="{name}" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="30" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
SETTINGS = ('<config><window><position x="40" y="40"/><size x="400" y="416" maximized="false"/></window>'
            '<history><position x="1500" y="40"/><size x="300" y="400" maximized="false"/></history>'
            '<options build_number="0" check_updates="false"/></config>')
PICTURE_RED = (0xD0, 0x20, 0x20)


class RestartWithinTheMinute(TolvaneDesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.red_image = os.path.join(cls.media, "red.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % PICTURE_RED, cls.red_image], check=True)

    def start_at(self, moment):
        env = {"QUARROW_META_URL": "http://127.0.0.1:9/meta/"}
        env.update(fake_clock_env(moment))
        app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(forget_fake_clock, app)
        self.addCleanup(stop, app)
        return app

    def picture(self, timeout=30):
        """The colour of the first alarm picture that shows, or None."""
        def shown():
            colour = self.centre_pixel()
            return colour if colour in (PICTURE_GREEN, PICTURE_RED) else None
        return wait_for(shown, timeout, interval=0.1)

    def history_names(self):
        path = os.path.join(self.data, "history.xml")
        if not os.path.exists(path):
            return []
        with open(path, encoding="utf-8") as f:
            text = f.read()
        return [line.split('name="', 1)[1].split('"', 1)[0] for line in text.split("<entry")[1:]]

    def test_the_ended_alarm_does_not_ring_again_and_the_one_cut_short_does(self):
        due = (datetime.datetime.now() + datetime.timedelta(hours=3)).replace(second=0, microsecond=0)
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + ALARM.format(name="First", hour=due.hour, minute=due.minute, image=self.image) +
                    ALARM.format(name="Second", hour=due.hour, minute=due.minute, image=self.red_image) +
                    "</alarms>")
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS)

        app = self.start_at(due - datetime.timedelta(seconds=4))
        self.assertEqual(self.picture(timeout=60), PICTURE_GREEN, "the first alarm did not ring: " + output_of(app))
        self.desk.move_pointer(960, 540)
        self.desk.run(["xdotool", "click", "1"])
        self.assertEqual(wait_for(lambda: self.centre_pixel() == PICTURE_RED, 30, interval=0.1), True,
                         "the second alarm did not ring after the first was ended")
        self.assertEqual(self.history_names(), ["First"])
        app.kill()  # killed while the second rings: nothing is saved at Exit
        app.wait(10)
        self.assertTrue(wait_for(lambda: self.picture(timeout=0) is None, 10), "the killed program's picture stayed")

        app = self.start_at(due + datetime.timedelta(seconds=20))
        self.assertEqual(self.picture(timeout=60), PICTURE_RED,
                         "the second alarm should ring again first, the first not at all: " + output_of(app))
        self.desk.move_pointer(960, 540)
        self.desk.run(["xdotool", "click", "1"])
        self.assertTrue(wait_for(lambda: self.history_names() == ["First", "Second"], 15),
                        "history.xml holds %s" % self.history_names())
        self.assertNotEqual(self.picture(timeout=3), PICTURE_GREEN, "the first alarm rang again")
        self.assertIsNone(app.poll())


if __name__ == "__main__":
    unittest.main()
