"""Tolvane's start and end as a user and the desktop see them: the per-user folder is filled
on first start, a second start leaves at once, a termination signal saves and exits cleanly,
and a damaged alarm file loses nothing."""
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, Desktop, output_of, stop, wait_for, wait_for_file  # noqa: E402

ALARM = ('<alarm version="1" name="{name}" desc="" type="clock" h_start="6" m_start="0" s_start="0" '
         'h_duration="0" m_duration="0" s_duration="0" {days} active="false"><effect>'
         '<visual version="1" image="" mask="" fade_in="1" display="1" fade_out="1"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')


def alarm(name, days='days="254"'):
    return ALARM.format(name=name, days=days)


def handles_termination(app):
    """True once the program has installed its SIGTERM handler, the last step of start-up; a
    signal sent before that ends it the default way."""
    try:
        with open(f"/proc/{app.pid}/status", encoding="ascii") as f:
            caught = next(line for line in f if line.startswith("SigCgt:"))
    except (OSError, StopIteration):
        return False
    return bool(int(caught.split()[1], 16) & (1 << (signal.SIGTERM - 1)))


class Startup(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=False, tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-config-")
        self.data = os.path.join(self.config, "Tolvane")
        self.addCleanup(shutil.rmtree, self.config, True)

    def start(self, **kwargs):
        app = self.desk.start_tolvane(self.config, **kwargs)
        self.addCleanup(stop, app)
        return app

    def running_and_settled(self, app, desk=None):
        """Waits until the program has written its settings (the end of loading) and shows its
        main window."""
        desk = desk or self.desk
        written = wait_for_file(os.path.join(self.data, "settings.xml"), 20)
        self.assertTrue(written, "settings.xml was not created")
        self.assertTrue(wait_for(lambda: handles_termination(app), 20), "start-up did not finish")
        # Generous: on a loaded machine (the suite runs two tests at once) a first start has
        # been seen to take over 20 s to map its window.
        shown = wait_for(lambda: app.poll() is not None or desk.run(
            ["xdotool", "search", "--onlyvisible", "--pid", str(app.pid), "--name", "^Tolvane$"]), 60)
        if app.poll() is not None:
            self.fail("Tolvane ended on its own: " + output_of(app))
        self.assertTrue(shown, "the main window did not show")

    def test_first_start_fills_the_per_user_folder_and_a_second_start_leaves_at_once(self):
        first = self.start()
        self.running_and_settled(first)
        self.assertTrue(os.path.exists(os.path.join(self.data, "system_log.txt")))
        with open(os.path.join(self.data, "settings.xml"), encoding="utf-8") as f:
            settings = f.read()
        for node in ("<window>", "<history>", "<options", 'check_updates="true"'):
            self.assertIn(node, settings)

        second = self.desk.start_tolvane(self.config)
        self.assertEqual(second.wait(10), 0)
        self.assertIsNone(first.poll(), "the first instance must be left running")

    def test_without_any_tray_closing_minimises_and_a_second_start_restores_the_window(self):
        app = self.start()
        self.running_and_settled(app)
        window = self.desk.window_ids("^Tolvane$")[0]
        self.desk.activate(window)
        self.desk.run(["xdotool", "key", "alt+F4"])
        self.assertTrue(wait_for(lambda: not self.desk.window_ids("^Tolvane$"), 5), "alt+F4 left the window")
        self.assertIsNone(app.poll(), "closing the window must not end the program")
        # Minimised, not hidden: the window manager still lists it, iconic.
        state = wait_for(lambda: "_NET_WM_STATE_HIDDEN" in self.desk.run(["xprop", "-id", window, "_NET_WM_STATE"]), 5)
        self.assertTrue(state, "the window was hidden instead of minimised")
        with open(os.path.join(self.data, "system_log.txt"), encoding="utf-8") as f:
            log = f.read()
        self.assertEqual(log.count("shows no tray icon"), 1, log)

        second = self.desk.start_tolvane(self.config)
        self.assertEqual(second.wait(10), 0)
        self.assertTrue(wait_for(lambda: self.desk.window_ids("^Tolvane$"), 5), "the window did not come back")

    def test_termination_signal_saves_and_exits_cleanly(self):
        app = self.start()
        self.running_and_settled(app)
        os.remove(os.path.join(self.data, "settings.xml"))
        for sig in (signal.SIGTERM,):
            app.send_signal(sig)
        self.assertEqual(app.wait(20), 0)
        self.assertTrue(os.path.exists(os.path.join(self.data, "settings.xml")))
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            self.assertIn("<alarms", f.read())

    def test_hangup_and_interrupt_save_too(self):
        for sig in (signal.SIGHUP, signal.SIGINT):
            app = self.start()
            self.running_and_settled(app)
            os.remove(os.path.join(self.data, "settings.xml"))
            app.send_signal(sig)
            self.assertEqual(app.wait(20), 0, sig)
            self.assertTrue(os.path.exists(os.path.join(self.data, "settings.xml")), sig)

    def test_losing_the_display_still_saves_the_alarms(self):
        # The session's X server goes away: the toolkit ends the process, but only after the save.
        with Desktop(window_manager=False, compositor=False, tray=False) as own_desk:
            app = own_desk.start_tolvane(self.config)
            self.addCleanup(stop, app)
            self.running_and_settled(app, own_desk)
            os.remove(os.path.join(self.data, "settings.xml"))
            x_server = own_desk.processes[0]
            x_server.kill()
            x_server.wait(10)
            app.wait(20)
        self.assertTrue(os.path.exists(os.path.join(self.data, "settings.xml")))
        self.assertTrue(os.path.exists(os.path.join(self.data, "alarms.xml")))

    def test_damaged_alarm_file_loads_the_good_alarms_and_keeps_the_original(self):
        os.makedirs(self.data)
        original = "<alarms>" + alarm("Früh") + alarm("Broken", days="") + alarm("Spät") + "</alarms>"
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write(original)
        app = self.start()
        self.running_and_settled(app)
        app.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(20), 0)

        with open(os.path.join(self.data, "system_log.txt"), encoding="utf-8") as f:
            log = f.read()
        self.assertEqual(log.count("Skipping invalid alarm (unable to create type.)"), 1)
        backups = [n for n in os.listdir(self.data) if n.startswith("alarms.xml.bak-")]
        self.assertEqual(len(backups), 1)
        self.assertIn(backups[0], log)
        with open(os.path.join(self.data, backups[0]), encoding="utf-8") as f:
            self.assertEqual(f.read(), original)
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            saved = f.read()
        self.assertIn('name="Früh"', saved)
        self.assertIn('name="Spät"', saved)
        self.assertNotIn("Broken", saved)

    def test_started_from_elsewhere_without_a_per_user_folder_it_uses_its_own_folder(self):
        # A copy of the program folder, so the fallback files land in a folder of the test's own.
        app_copy = os.path.join(self.config, "app")
        shutil.copytree(APP_DIR, app_copy, symlinks=True)
        blocker = os.path.join(self.config, "not-a-folder")
        open(blocker, "w").close()
        app = self.desk.start_tolvane(blocker, app_dir=app_copy, extra_env={"HOME": blocker})
        self.addCleanup(stop, app)
        self.assertTrue(wait_for_file(os.path.join(app_copy, "settings.xml"), 20))
        self.assertTrue(os.path.exists(os.path.join(app_copy, "system_log.txt")))
        self.assertTrue(wait_for(lambda: handles_termination(app), 20), "start-up did not finish")
        app.send_signal(signal.SIGTERM)
        self.assertEqual(app.wait(20), 0)
        self.assertTrue(os.path.exists(os.path.join(app_copy, "alarms.xml")))

    def test_missing_clock_digits_end_start_up_with_the_unable_to_launch_box(self):
        app_copy = os.path.join(self.config, "app")
        shutil.copytree(APP_DIR, app_copy, symlinks=True)
        os.remove(os.path.join(app_copy, "data", "numbers.png"))
        app = self.start(app_dir=app_copy)
        box = wait_for(lambda: self.desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Unable to Launch$"]),
                       20)
        self.assertTrue(box, "no Unable to Launch box: " + output_of(app))
        # The box is the program's only window: start-up stopped before any other was made.
        self.assertEqual(self.desk.run(["xdotool", "search", "--onlyvisible", "--pid", str(app.pid)]).split(),
                         box.split())
        self.assertEqual(self.desk.run(["xdotool", "search", "--name", "^Alarm Window$"]), "")
        self.desk.run(["xdotool", "windowactivate", "--sync", box.split()[0], "key", "Return"])
        self.assertEqual(app.wait(20), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
