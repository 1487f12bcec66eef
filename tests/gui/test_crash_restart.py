"""Tolvane under tolvane-watch, as the menu entry, the autostart entry and scripts/run start it,
with the real programs on a desktop: killed by SIGSEGV or SIGKILL it is back within 5 seconds and
the alarm that fell due while it was gone rings; File > Exit ends both; three abnormal ends in a
row leave it stopped, and its next start says so in a message box. And a Tolvane whose "Wake
Computer for Alarms" is on but refused at start (no CAP_WAKE_ALARM: setpriv) says what to run to
allow it again, once for the same helper file, and again once that file was replaced."""
import datetime
import os
import signal
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, PICTURE_GREEN, TolvaneDesktopTest, output_of, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="Gap" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="3" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
SETTINGS = ('<?xml version="1.0" encoding="UTF-8"?>\n<config>\n'
            ' <window><position x="200" y="100"/><size x="400" y="540" maximized="false"/></window>\n'
            ' <history><position x="136" y="164"/><size x="300" y="400" maximized="false"/></history>\n'
            ' <options build_number="0" check_updates="false" snooze_minutes="10" wake_for_alarms="true"/>\n'
            '</config>\n')
DROP_CAPABILITY = ["setpriv", "--inh-caps=-wake_alarm", "--bounding-set=-wake_alarm"]
WATCH = os.path.join(APP_DIR, "tolvane-watch")
STOPPED_CAPTION = "Tolvane Was Not Restarted"
WAKE_CAPTION = "Wake Computer for Alarms"


def offset_clock_env(now_reads):
    """A wall clock shifted to read `now_reads` now, for this process and every process it starts
    (an offset: libfaketime's absolute form starts each new process at the same moment again)."""
    import glob
    library = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")
    if not library:
        raise RuntimeError("libfaketime is missing (Debian package faketime)")
    offset = int(round((now_reads - datetime.datetime.now()).total_seconds()))
    return {"LD_PRELOAD": library[0], "FAKETIME": "%+ds" % offset, "FAKETIME_DONT_FAKE_MONOTONIC": "1"}


def children(pid):
    found = []
    try:
        for task in os.listdir("/proc/%d/task" % pid):
            with open("/proc/%d/task/%s/children" % (pid, task)) as f:
                found += [int(child) for child in f.read().split()]
    except OSError:
        pass  # ended meanwhile
    return found


class CrashRestart(TolvaneDesktopTest):
    def start_watched(self, alarms="", extra_env=None, settings=None):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        if settings is not None:
            with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
                f.write(settings)
        env = dict(self.desk.env, XDG_CONFIG_HOME=self.config, QUARROW_META_URL="http://127.0.0.1:9/meta/")
        env.update(extra_env or {})
        log = tempfile.NamedTemporaryFile(prefix="tolvane-watch-out-", dir=self.desk.tmp, delete=False)
        watcher = subprocess.Popen([WATCH], env=env, cwd=self.desk.tmp, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        watcher.output_path = log.name
        self.addCleanup(self.end_watched, watcher)
        return watcher

    def end_watched(self, watcher):
        # The session's end: the watcher passes it on and starts nothing again.
        if watcher.poll() is None:
            watcher.send_signal(signal.SIGTERM)
            try:
                watcher.wait(20)
            except subprocess.TimeoutExpired:
                for child in children(watcher.pid):
                    os.kill(child, signal.SIGKILL)
                stop(watcher)

    def tolvane_of(self, watcher, other_than=None):
        """The Tolvane the watcher runs now (its one child), once its main window shows."""
        found = wait_for(lambda: [c for c in children(watcher.pid) if c != other_than], 20, interval=0.02)
        self.assertTrue(found, "the watcher runs no Tolvane: " + output_of(watcher))
        return found[0]

    def main_window_shown(self):
        return [w for w in self.window("^Tolvane$") if self.desk.geometry(w)[2] >= 100]

    def dismiss(self, caption):
        box = self.desk.wait_window("^%s$" % caption, timeout=20)
        self.assertTrue(box, "no message box \"%s\"" % caption)
        self.desk.run(["xdotool", "windowactivate", "--sync", box[0], "key", "Return"])
        self.assertTrue(self.desk.wait_window("^%s$" % caption, present=False), "the message did not close")

    def test_killed_or_crashed_it_is_back_within_5_seconds_and_the_alarm_due_meanwhile_rings(self):
        for name in ("SIGSEGV", "SIGKILL"):
            with self.subTest(signal=name):
                due = (datetime.datetime.now() + datetime.timedelta(hours=2)).replace(second=0, microsecond=0)
                # The program's clock reads 8 s before the alarm's minute.
                clock = offset_clock_env(due - datetime.timedelta(seconds=8))
                offset = float(clock["FAKETIME"].rstrip("s"))
                watcher = self.start_watched(ALARM.format(hour=due.hour, minute=due.minute, image=self.image),
                                             clock)
                first = self.tolvane_of(watcher)
                self.assertTrue(wait_for(self.main_window_shown, 20), "no main window: " + output_of(watcher))

                def fake_now():
                    return datetime.datetime.now() + datetime.timedelta(seconds=offset)
                self.assertLess(fake_now(), due - datetime.timedelta(seconds=1), "the program took too long to start")
                # Held until the alarm's minute has come, then ended: the alarm fell due while the
                # program could not ring it.
                os.kill(first, signal.SIGSTOP)
                self.assertTrue(wait_for(lambda: fake_now() >= due + datetime.timedelta(seconds=1), 15))
                self.assertNotEqual(self.centre_pixel(), PICTURE_GREEN, "the alarm rang while the program was held")
                ended = time.monotonic()
                os.kill(first, getattr(signal, name))
                os.kill(first, signal.SIGCONT)
                second = self.tolvane_of(watcher, other_than=first)
                back_after = time.monotonic() - ended
                self.assertLess(back_after, 5.0, "Tolvane was started again only after %.1f s" % back_after)
                self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 20, interval=0.05),
                                "the alarm due while Tolvane was gone did not ring: " + output_of(watcher))
                self.assertTrue(wait_for(lambda: [line for line in self.log_lines()
                                                  if line.startswith("Started again after an abnormal end")], 5),
                                self.log_lines())
                self.assertIsNone(watcher.poll())
                self.assertEqual(children(watcher.pid), [second])
                self.end_watched(watcher)
                self.assertEqual(watcher.returncode, 0)

    def test_exit_ends_tolvane_and_its_watcher_and_nothing_starts_it_again(self):
        watcher = self.start_watched()
        tolvane = self.tolvane_of(watcher)
        self.assertTrue(wait_for(self.main_window_shown, 20), "no main window: " + output_of(watcher))
        self.desk.activate(self.main_window_shown()[0])
        self.desk.run(["xdotool", "key", "alt+f"])
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the menu did not open")
        self.desk.run(["xdotool", "key", "x"])
        self.desk.confirm_exit()
        self.assertEqual(watcher.wait(20), 0, output_of(watcher))
        self.assertFalse(os.path.exists("/proc/%d/stat" % tolvane) and
                         open("/proc/%d/stat" % tolvane).read().split()[2] != "Z")
        self.assertFalse(os.path.exists(os.path.join(self.data, "restart_stopped.txt")))

    def test_a_session_end_signal_is_an_ending_too(self):
        watcher = self.start_watched()
        tolvane = self.tolvane_of(watcher)
        self.assertTrue(wait_for(self.main_window_shown, 20), "no main window: " + output_of(watcher))
        os.kill(tolvane, signal.SIGTERM)
        self.assertEqual(watcher.wait(20), 0, output_of(watcher))

    def test_three_crashes_in_a_row_stop_the_restarts_and_the_next_start_says_so(self):
        watcher = self.start_watched()
        tolvane = None
        for _ in range(3):
            tolvane = self.tolvane_of(watcher, other_than=tolvane)
            self.assertTrue(wait_for(self.main_window_shown, 20), "no main window: " + output_of(watcher))
            os.kill(tolvane, signal.SIGSEGV)
            self.assertTrue(wait_for(lambda: not self.main_window_shown(), 10))
        self.assertEqual(watcher.wait(20), 1, output_of(watcher))
        self.assertIn("it is not started again", output_of(watcher))
        record = os.path.join(self.data, "restart_stopped.txt")
        with open(record, encoding="utf-8") as f:
            lines = f.read().splitlines()
        self.assertEqual(len(lines), 3)
        self.assertTrue(all(line.endswith("signal 11 (Segmentation fault)") for line in lines), lines)

        again = self.start_watched()
        self.dismiss(STOPPED_CAPTION)
        self.desk.screenshot(os.path.join(self.desk.tmp, "restart-stopped.png"))
        self.assertFalse(os.path.exists(record), "told once, the record goes")
        self.assertIsNone(again.poll())
        self.assertTrue(wait_for(self.main_window_shown, 20))

    def test_waking_refused_at_start_is_told_once_per_helper_file(self):
        helper = os.path.join(APP_DIR, "tolvane-wake")

        def start_and_wait_for_refusal():
            with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
                f.write("<alarms></alarms>")
            env = dict(self.desk.env, XDG_CONFIG_HOME=self.config, QUARROW_META_URL="http://127.0.0.1:9/meta/")
            app = subprocess.Popen(DROP_CAPABILITY + [os.path.join(APP_DIR, "Tolvane")], env=env,
                                   cwd=self.desk.tmp, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            self.addCleanup(stop, app)
            self.assertTrue(wait_for(self.main_window_shown, 20), "no main window")
            return app

        def told():
            return [line for line in self.log_lines() if line.startswith("Told the user how to allow waking again")]

        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS)
        app = start_and_wait_for_refusal()
        self.dismiss(WAKE_CAPTION)
        self.assertEqual(told(), ["Told the user how to allow waking again: sudo setcap cap_wake_alarm+ep " +
                                  os.path.realpath(helper)])
        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(app.wait(20), 0)

        # The same refusal at the next start: the log says so, no box.
        app = start_and_wait_for_refusal()
        self.assertTrue(wait_for(lambda: len([line for line in self.log_lines()
                                              if line.startswith("Wake Computer for Alarms is on, but")]) == 2, 10))
        self.assertEqual(self.window("^%s$" % WAKE_CAPTION), [])
        self.assertEqual(len(told()), 1)
        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(app.wait(20), 0)

        # An update puts a new helper file in place (here: its inode's change time moves on).
        os.chmod(helper, os.stat(helper).st_mode)
        app = start_and_wait_for_refusal()
        self.dismiss(WAKE_CAPTION)
        self.assertEqual(len(told()), 2)
        os.kill(app.pid, signal.SIGTERM)
        self.assertEqual(app.wait(20), 0)


if __name__ == "__main__":
    unittest.main(verbosity=2)
