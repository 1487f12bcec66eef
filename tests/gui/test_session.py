"""Tolvane as part of the user's session, with the real program on a desktop: Preferences > "Start at
Login" writes and removes the session's autostart entry (and a program run from a build folder
makes none by itself), an alarm whose minute passed while the program was stopped rings as soon
as it runs again, and alarms that cannot be saved are never lost without a word: File > Exit asks
whether to quit anyway, and a session-end signal saves what it can and logs the rest."""
import datetime
import os
import signal
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, PICTURE_GREEN, TolvaneDesktopTest, fake_clock_env, forget_fake_clock, output_of, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="Missed" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="{mask}" fade_in="0" display="30" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
# The faked wall clock runs this many times faster than the real one.
SPEED = 10


class Session(TolvaneDesktopTest):
    def start(self, alarms="", extra_env=None):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        # No update check: nothing here is about the network.
        env = {"QUARROW_META_URL": "http://127.0.0.1:9/meta/"}
        env.update(extra_env or {})
        app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(stop, app)
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$"), 20),
                        "the main window did not appear: " + output_of(app))
        return app


    def start_with_alarm_due_in(self, seconds, mask=""):
        """Starts Tolvane with one alarm of the green picture whose minute begins `seconds` from
        now on the program's faked clock."""
        due = (datetime.datetime.now() + datetime.timedelta(minutes=3)).replace(second=0, microsecond=0)
        alarm = ALARM.format(hour=due.hour, minute=due.minute, image=self.image, mask=mask)
        app = self.start(alarm, extra_env=fake_clock_env(due - datetime.timedelta(seconds=seconds)))
        self.addCleanup(forget_fake_clock, app)
        return app

    def open_window_beneath(self):
        """Opens a window (xev) over the screen's centre, where alarms show, and gives a predicate
        telling whether a mouse press has reached it."""
        presses = os.path.join(self.config, "presses.txt")
        with open(presses, "w") as out:
            under = subprocess.Popen(["xev", "-geometry", "900x700+510+190", "-event", "button"],
                                     env=self.desk.env, stdout=out)
        self.addCleanup(under.kill)
        self.assertTrue(wait_for(lambda: self.window("^Event Tester$"), 10), "the window under it did not show")

        def pressed():
            with open(presses, encoding="utf-8", errors="replace") as f:
                return "ButtonPress" in f.read()
        return pressed

    def choose_from_menu(self, menu_key, item_keys):
        """Opens a menu of the main window by its key and picks an item by keys, once it shows."""
        self.desk.activate(self.window("^Tolvane$")[0])
        self.desk.run(["xdotool", "key", menu_key])
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the menu did not open")
        self.desk.run(["xdotool", "key"] + item_keys)

    def choose_start_at_login(self):
        """Preferences (Ctrl+,) > "Start at Login", by its key, and OK."""
        self.desk.change_preferences(self.window("^Tolvane$")[0], ["alt+l"])

    def choose_exit(self):
        self.choose_from_menu("alt+f", ["x"])
        self.desk.confirm_exit()

    def block_alarm_file(self):
        """Makes alarms.xml impossible to write: a folder stands where the file goes."""
        path = os.path.join(self.data, "alarms.xml")
        os.remove(path)
        os.mkdir(path)
        return path


    def test_start_at_login_writes_and_removes_the_autostart_entry(self):
        entry = os.path.join(self.config, "autostart", "tolvane.desktop")
        app = self.start()
        self.assertFalse(os.path.exists(entry), "a program in a build folder must not start at login by itself")

        self.choose_start_at_login()
        self.assertTrue(wait_for(lambda: os.path.exists(entry), 10), "no autostart entry was written")
        with open(entry, encoding="utf-8") as f:
            text = f.read()
        self.assertIn('Exec="%s"' % os.path.join(os.path.realpath(APP_DIR), "tolvane-watch"), text)

        self.choose_start_at_login()
        self.assertTrue(wait_for(lambda: not os.path.exists(entry), 10), "the autostart entry was not removed")
        self.assertIsNone(app.poll())

    def test_an_alarm_whose_minute_passed_while_stopped_rings_on_resume(self):
        # The faked clock starts 80 fake seconds before the alarm's minute and runs ten times
        # faster, so the minute comes and goes within seconds while the program is stopped.
        due = (datetime.datetime.now() + datetime.timedelta(minutes=3)).replace(second=0, microsecond=0)
        started = time.monotonic()
        app = self.start(ALARM.format(hour=due.hour, minute=due.minute, image=self.image, mask=""),
                         extra_env=fake_clock_env(due - datetime.timedelta(seconds=80), SPEED))
        self.addCleanup(forget_fake_clock, app)

        def fake_now():
            return due - datetime.timedelta(seconds=80) + datetime.timedelta(
                seconds=(time.monotonic() - started) * SPEED)

        self.assertLess(fake_now(), due - datetime.timedelta(seconds=5), "the program took too long to start")
        app.send_signal(signal.SIGSTOP)
        self.addCleanup(lambda: app.poll() is None and app.send_signal(signal.SIGCONT))
        self.assertNotEqual(self.centre_pixel(), PICTURE_GREEN, "the alarm rang before its minute")
        # Stopped until the faked clock is well past the alarm's whole minute.
        resume_at = due + datetime.timedelta(seconds=75)
        time.sleep(max(0.0, (resume_at - fake_now()).total_seconds() / SPEED))
        app.send_signal(signal.SIGCONT)
        self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 15, interval=0.1),
                        "the missed alarm did not ring on resume: " + output_of(app))


    def test_an_alarm_prepared_for_its_minute_leaves_the_screen_to_other_windows(self):
        # Prepared a few seconds ahead, the alarm puts nothing on the screen before its minute: a
        # click at the centre, where its picture will show, still reaches the window there.
        started = time.monotonic()
        app = self.start_with_alarm_due_in(12)
        pressed = self.open_window_beneath()
        # Past the preparation (5 s before the minute) on the program's clock, which started a
        # little after this one.
        time.sleep(max(0.0, 9.5 - (time.monotonic() - started)))
        # The window is called "Alarm Window" until a run names it after its alarm ("Alarm: ...").
        self.assertEqual(self.window("^Alarm(:| Window$)"), [], "the alarm window is on screen before its minute")
        self.desk.run(["xdotool", "mousemove", "960", "540", "click", "1"])
        self.assertTrue(wait_for(pressed, 5), "a click meant for the window under the alarm's place was "
                        "lost; under the pointer: " + self.desk.run(["xdotool", "getmouselocation"]))
        self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 20, interval=0.05),
                        "the prepared alarm did not show at its minute: " + output_of(app))

    def test_a_ringing_alarm_stays_above_a_window_that_opens_over_it(self):
        # The alarm window is shown without the window manager's help (so that it is on screen at
        # its minute), which must not let a window opened while it rings cover it.
        app = self.start_with_alarm_due_in(3)
        self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 20, interval=0.05),
                        "the alarm did not ring: " + output_of(app))
        # A window (xev draws it white) larger than the picture, over the screen's centre; its corner lies
        # outside the picture, so the corner turning white says the new window is drawn.
        over = subprocess.Popen(["xev", "-geometry", "1200x900+360+90", "-event", "button"],
                                env=self.desk.env, stdout=subprocess.DEVNULL)
        self.addCleanup(over.kill)
        self.assertTrue(wait_for(lambda: self.window("^Event Tester$"), 10), "the other window did not open")
        self.desk.activate(self.window("^Event Tester$")[0])
        self.assertTrue(wait_for(lambda: tuple(self.desk.grab(380, 110, 1, 1)) == (255, 255, 255), 10),
                        "the other window was not drawn")
        self.assertEqual(self.centre_pixel(), PICTURE_GREEN, "a window opened over the ringing alarm covered it")

    def test_a_click_where_the_ringing_picture_is_masked_away_reaches_the_window_beneath(self):
        # "Soft Circle" leaves the corners of the 640 x 480 picture (centred: 640..1280 x 300..780)
        # transparent; there a click belongs to the window under the alarm. The X server gives a
        # press to one window only, so the press arriving beneath also says the alarm did not take it.
        app = self.start_with_alarm_due_in(3, mask="Soft Circle")
        pressed = self.open_window_beneath()
        self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 20, interval=0.05),
                        "the alarm did not ring: " + output_of(app))
        self.desk.run(["xdotool", "mousemove", "650", "310", "click", "1"])
        self.assertTrue(wait_for(pressed, 5), "the click on the picture's transparent corner did not reach the "
                        "window beneath")

    def test_exit_that_cannot_save_asks_and_no_keeps_tolvane_running_until_it_can(self):
        app = self.start()
        blocked = self.block_alarm_file()
        self.choose_exit()
        warning = wait_for(lambda: self.window("^Unable to Save$"), 15)
        self.assertTrue(warning, "a failed save on Exit must not pass in silence")
        self.assertIn("Unable to save alarms from disk.", self.log_lines())
        self.assertIn("Could not write %s: Is a directory." % blocked, self.log_lines())
        self.desk.run(["xdotool", "windowactivate", "--sync", warning[0], "key", "alt+n"])
        self.assertTrue(wait_for(lambda: not self.window("^Unable to Save$"), 10))
        self.assertIsNone(app.poll(), "No must keep Tolvane running")

        os.rmdir(blocked)  # the user frees the place and tries again
        self.choose_exit()
        self.assertEqual(app.wait(15), 0)
        with open(blocked, encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("<?xml"))

    def test_yes_quits_without_the_changes_and_a_session_end_saves_what_it_can(self):
        for end in ("exit", "signal"):
            with self.subTest(end=end):
                app = self.start()
                blocked = self.block_alarm_file()
                settings = os.path.join(self.data, "settings.xml")
                os.remove(settings)
                if end == "exit":
                    self.choose_exit()
                    warning = wait_for(lambda: self.window("^Unable to Save$"), 15)
                    self.assertTrue(warning)
                    self.desk.run(["xdotool", "windowactivate", "--sync", warning[0], "key", "alt+y"])
                else:
                    app.send_signal(signal.SIGTERM)
                self.assertEqual(app.wait(15), 0)
                self.assertTrue(os.path.isfile(settings), "what could be saved was not saved")
                self.assertIn("Could not write %s: Is a directory." % blocked, self.log_lines())
                os.rmdir(blocked)
                os.remove(os.path.join(self.data, "system_log.txt"))

    def test_a_session_end_while_the_editor_is_open_ends_tolvane_and_keeps_the_saved_alarms(self):
        app = self.start(ALARM.format(hour=7, minute=30, image="", mask=""))
        self.desk.activate(self.window("^Tolvane$")[0])
        self.desk.run(["xdotool", "key", "ctrl+n"])
        self.assertTrue(wait_for(lambda: self.window("^Alarm Effect Editor$"), 15), "the editor did not open")
        app.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(15), 0, "Tolvane waited for its editor to be closed")
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            self.assertIn('name="Missed"', f.read(), "the alarm saved before was lost")


if __name__ == "__main__":
    unittest.main()
