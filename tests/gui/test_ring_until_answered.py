"""Alarms that ring until answered, with the real program on the test desktop and dunst on the
desktop's session bus: long past its designed length (a one-second picture and a one-second
sound) the picture stays until the notification's End or Snooze ends the run; left alone, the run
ends at the ring limit and leaves a "Missed" notification of normal urgency, which stays while
the next alarm rings with a notification of its own, and the log says the run went unanswered."""
import datetime
import os
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (PICTURE_GREEN, TolvaneDesktopTest, designed_time_text, fake_clock_env,  # noqa: E402
                     forget_fake_clock, output_of, stop, wait_for)

ALARM = ('<alarm version="1" name="{name}" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true" '
         'ring_until_answered="{ring}"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="1" fade_out="0"/>'
         '<audio version="1" media="{sound}" fade_in="0" fade_out="0" start="0" duration="1"/></effect></alarm>')
SETTINGS = ('<config><window><position x="40" y="40"/><size x="400" y="416" maximized="false"/></window>'
            '<history><position x="500" y="40"/><size x="300" y="400" maximized="false"/></history>'
            '<options build_number="0" check_updates="false" snooze_minutes="1" ring_limit_minutes="1"/></config>')
# The faked wall clock runs ten times faster than the real one: a minute is six seconds.
SPEED = 10
PICTURE_RED = (0xD0, 0x20, 0x20)
# The designed run lasts one second; this is well past it.
PAST_THE_DESIGNED_RUN = 6


class RingUntilAnswered(TolvaneDesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.desk.start_session_bus()
        cls.red_image = os.path.join(cls.media, "red.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % PICTURE_RED, cls.red_image], check=True)
        cls.sound = os.path.join(cls.media, "beep.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", cls.sound, "synth", "1", "sine", "660"],
                       check=True)

    def start_ringing(self, later_alarm=False, limit_on_faked_clock=False):
        """Starts Tolvane with "Wake Up" (green, ringing until answered) due on the faked clock
        and, with later_alarm, "Later" (red, also until answered) two minutes after it; waits until
        the green picture shows. With limit_on_faked_clock the monotonic clock runs faked too, so
        the one-minute ring limit passes in six seconds."""
        due = (datetime.datetime.now() + datetime.timedelta(minutes=3)).replace(second=0, microsecond=0)
        alarms = ALARM.format(name="Wake Up", hour=due.hour, minute=due.minute, image=self.image,
                              sound=self.sound, ring="true")
        if later_alarm:
            later = due + datetime.timedelta(minutes=2)
            alarms += ALARM.format(name="Later", hour=later.hour, minute=later.minute, image=self.red_image,
                                   sound=self.sound, ring="true")
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS)
        # No locale: the designed clock, whatever the machine running the test uses.
        env = {"QUARROW_META_URL": "http://127.0.0.1:9/meta/", "LC_ALL": "C.UTF-8"}
        env.update(fake_clock_env(due - datetime.timedelta(seconds=40), SPEED))
        if limit_on_faked_clock:
            del env["FAKETIME_DONT_FAKE_MONOTONIC"]
        app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(forget_fake_clock, app)
        self.addCleanup(stop, app)
        self.assertTrue(self.picture_shows(PICTURE_GREEN), "the alarm did not ring: " + output_of(app))
        return app, due

    def picture_shows(self, colour, timeout=40):
        return wait_for(lambda: self.centre_pixel() == colour, timeout, interval=0.1)

    def picture_gone_within(self, seconds):
        return wait_for(lambda: self.centre_pixel() != PICTURE_GREEN, seconds, interval=0.1)

    def start_server(self):
        server = self.desk.start_notification_server()
        self.addCleanup(server.stop)
        return server

    def test_it_rings_past_its_designed_length_until_ended_or_snoozed(self):
        for button, rings_again in (("End", False), ("Snooze", True)):
            with self.subTest(button=button):
                self.setUp()
                server = self.start_server()
                app, _ = self.start_ringing()
                self.assertTrue(wait_for(lambda: server.displayed() == 1, 10), "no notification showed")
                self.assertFalse(self.picture_gone_within(PAST_THE_DESIGNED_RUN),
                                 "the run ended by itself after its designed length")
                self.assertEqual(server.displayed(), 1, "the ringing notification went")
                if button == "Snooze" and os.environ.get("TOLVANE_KEEP_SHOTS"):
                    self.desk.screenshot(os.environ["TOLVANE_KEEP_SHOTS"])
                server.press(button)
                self.assertTrue(self.picture_gone_within(15), "%s did not end the run" % button)
                self.assertTrue(wait_for(lambda: server.displayed() == 0, 10), "the notification stayed")
                if rings_again:
                    self.assertTrue(self.picture_shows(PICTURE_GREEN), "the snoozed alarm did not ring again")
                    self.assertFalse(self.picture_gone_within(PAST_THE_DESIGNED_RUN),
                                     "the snoozed alarm's second run ended by itself")
                self.assertFalse([line for line in self.log_lines() if "unanswered" in line])
                self.assertIsNone(app.poll())
                stop(app)
                server.stop()

    def test_the_ring_limit_ends_the_run_and_leaves_a_missed_notification(self):
        server = self.start_server()
        app, due = self.start_ringing(later_alarm=True, limit_on_faked_clock=True)
        missed = ("Tolvane", "Missed: Wake Up at " + designed_time_text(due.hour, due.minute), "", "NORMAL")
        self.assertTrue(wait_for(lambda: missed in server.shown(), 30),
                        "no missed notification: %s\n%s" % (server.shown(), output_of(app)))
        self.assertTrue(self.picture_gone_within(10), "the picture stayed after the limit")
        self.assertIn("Wake Up rang unanswered until the ring limit.", self.log_lines())
        self.assertTrue(wait_for(lambda: server.displayed() == 1, 10), "the missed notification did not stay")

        # The next alarm's notification comes beside it, not in its place.
        self.assertTrue(self.picture_shows(PICTURE_RED), "the later alarm did not ring")
        self.assertTrue(wait_for(lambda: server.displayed() == 2, 10),
                        "the missed notification went when the next alarm rang: %s" % server.shown())
        self.assertEqual([(summary, urgency) for _, summary, _, urgency in server.shown()],
                         [("Wake Up", "CRITICAL"), (missed[1], "NORMAL"), ("Later", "CRITICAL")])
        self.assertIsNone(app.poll())


if __name__ == "__main__":
    unittest.main()
