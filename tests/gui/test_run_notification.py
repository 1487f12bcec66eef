"""The desktop notification of a ringing alarm, with the real program on the test desktop and a
real notification server (dunst) on the desktop's own session bus: it shows the alarm's name
while the picture shows; its Snooze button, picked from dunst's menu as a user does, ends the run
and the alarm rings again after the snooze length; its End button ends the run for good; a press
on the picture still ends the run and takes the notification away. Without a notification
server the alarm rings and ends as ever, and the log says once why no notification shows."""
import datetime
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (PICTURE_GREEN, TolvaneDesktopTest, designed_time_text, fake_clock_env,  # noqa: E402
                     forget_fake_clock, output_of, stop, wait_for)

ALARM = ('<alarm version="1" name="{name}" desc="{desc}" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="30" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
# A one-minute snooze (the shortest there is), on the faked clock.
SETTINGS = ('<config><window><position x="40" y="40"/><size x="400" y="416" maximized="false"/></window>'
            '<history><position x="500" y="40"/><size x="300" y="400" maximized="false"/></history>'
            '<options build_number="0" check_updates="false" snooze_minutes="1"/></config>')
# The faked wall clock runs this many times faster than the real one, so a minute is six seconds;
# the pictures stay their 30 real seconds (the monotonic clock is not faked).
SPEED = 10
PICTURE_RED = (0xD0, 0x20, 0x20)


class RunNotification(TolvaneDesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desk.start_session_bus()
        cls.red_image = os.path.join(cls.media, "red.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % PICTURE_RED, cls.red_image], check=True)

    def start_ringing(self, later_alarm=False):
        """Starts Tolvane with the alarm "Wake Up" (the green picture) due a few seconds ahead on the
        faked clock, and with later_alarm "Later" (red) two minutes after it; waits until the
        green picture shows."""
        due = (datetime.datetime.now() + datetime.timedelta(minutes=3)).replace(second=0, microsecond=0)
        alarms = ALARM.format(name="Wake Up", desc="Tea &amp; toast", hour=due.hour, minute=due.minute,
                              image=self.image)
        self.due = due
        if later_alarm:
            later = due + datetime.timedelta(minutes=2)
            alarms += ALARM.format(name="Later", desc="", hour=later.hour, minute=later.minute, image=self.red_image)
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS)
        # No locale: the designed clock, whatever the machine running the test uses.
        env = {"QUARROW_META_URL": "http://127.0.0.1:9/meta/", "LC_ALL": "C.UTF-8"}
        env.update(fake_clock_env(due - datetime.timedelta(seconds=40), SPEED))
        app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(forget_fake_clock, app)
        self.addCleanup(stop, app)
        self.assertTrue(self.picture_shows(PICTURE_GREEN), "the alarm did not ring: " + output_of(app))
        return app

    def picture_shows(self, colour, timeout=30):
        return wait_for(lambda: self.centre_pixel() == colour, timeout, interval=0.1)

    def picture_gone(self):
        return wait_for(lambda: self.centre_pixel() != PICTURE_GREEN, 15, interval=0.1)

    def press_picture(self):
        self.desk.move_pointer(960, 540)
        self.desk.run(["xdotool", "click", "1"])

    def start_server(self):
        server = self.desk.start_notification_server()
        self.addCleanup(server.stop)
        return server

    def test_the_ringing_alarm_has_a_notification_until_its_picture_is_pressed(self):
        server = self.start_server()
        app = self.start_ringing()
        self.assertTrue(wait_for(lambda: server.shown(), 10), "no notification showed: " + output_of(app))
        # The body gives the alarm's time and, on its own line, its description.
        body = designed_time_text(self.due.hour, self.due.minute) + "\nTea & toast"
        self.assertEqual(server.shown(), [("Tolvane", "Wake Up", body, "CRITICAL")])
        self.assertTrue(wait_for(lambda: server.displayed() == 1, 10))
        # TOLVANE_KEEP_SHOTS=<file.png> keeps a look at the desktop while it rings.
        if os.environ.get("TOLVANE_KEEP_SHOTS"):
            self.desk.screenshot(os.environ["TOLVANE_KEEP_SHOTS"])

        self.press_picture()
        self.assertTrue(self.picture_gone(), "a press on the picture no longer ends the run")
        self.assertTrue(wait_for(lambda: server.displayed() == 0, 10), "the notification stayed after the run")
        self.assertIsNone(app.poll())

    def test_the_notifications_buttons_snooze_or_end_the_run(self):
        # (button, whether the alarm rings again after the snooze length)
        for button, rings_again in (("Snooze", True), ("End", False)):
            with self.subTest(button=button):
                self.setUp()
                server = self.start_server()
                app = self.start_ringing(later_alarm=not rings_again)
                self.assertTrue(wait_for(lambda: server.displayed() == 1, 10), "no notification showed")
                server.press(button)
                self.assertTrue(wait_for(lambda: any(line.startswith("#%s (Wake Up) [" % button)
                                                     for line in server.menu_lines()), 10), server.menu_lines())
                self.assertTrue(self.picture_gone(), "%s did not end the run" % button)
                self.assertTrue(wait_for(lambda: server.displayed() == 0, 10), "the notification stayed")
                if rings_again:
                    # One faked minute later the same alarm rings again, whole, with a new notification.
                    self.assertTrue(self.picture_shows(PICTURE_GREEN), "the snoozed alarm did not ring again")
                    self.assertTrue(wait_for(lambda: server.displayed() == 1, 10))
                    self.assertTrue(wait_for(lambda: len(server.shown()) == 2, 10))
                    self.assertEqual([summary for _, summary, _, _ in server.shown()], ["Wake Up", "Wake Up"])
                else:
                    # Until the later alarm's red picture shows, the ended one never comes back.
                    seen = []

                    def later_rings():
                        pixel = self.centre_pixel()
                        seen.append(pixel)
                        return pixel == PICTURE_RED
                    self.assertTrue(wait_for(later_rings, 60, interval=0.1), "the later alarm did not ring")
                    self.assertNotIn(PICTURE_GREEN, seen, "the ended alarm rang again")
                    self.assertTrue(wait_for(lambda: len(server.shown()) == 2, 10))
                    self.assertEqual([summary for _, summary, _, _ in server.shown()], ["Wake Up", "Later"])
                self.assertIsNone(app.poll())
                stop(app)
                server.stop()

    def test_without_a_notification_server_the_alarm_rings_and_ends_as_ever(self):
        app = self.start_ringing()
        self.press_picture()
        self.assertTrue(self.picture_gone(), "the run did not end")
        self.assertFalse(self.window("Error|Warning"), "a message box showed")
        self.assertIsNone(app.poll())

        def unavailable():
            return [line for line in self.log_lines() if line.startswith("Desktop notifications are not shown")]
        self.assertTrue(wait_for(unavailable, 10), "the log does not say why no notification showed")
        self.assertEqual(len(unavailable()), 1, self.log_lines())
        self.assertIn("org.freedesktop.Notifications", unavailable()[0])


if __name__ == "__main__":
    unittest.main()
