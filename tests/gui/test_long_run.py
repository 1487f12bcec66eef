"""A long day of alarms in the real Tolvane: forty alarms in a row, each with a picture shaped by a
blend mask and a sound, under a wall clock that runs ten times faster (libfaketime; the monotonic
clock that times the effects stays real). Every other run is clicked away, the rest end by
themselves. Each run is followed as the user sees it, by the screen centre turning the picture's
green and back. After the fifth and the fortieth run the program's resident memory and its open
files are read from /proc: memory stays within 2 MiB, and not one file is left open.

The test prints the figures (memory and open files after the fifth and the fortieth run, how late
the runs showed and how long they took) for the test log."""
import datetime
import os
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import TolvaneDesktopTest, fake_clock_env, forget_fake_clock, output_of, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="{name}" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="Soft Circle" fade_in="0" display="{display}" fade_out="0"/>'
         '<audio version="1" media="{sound}" fade_in="0" fade_out="0" start="0" duration="1"/></effect></alarm>')
RUNS = 40
MEASURED_AFTER = (5, RUNS)
RSS_MARGIN_KIB = 2048
# The faked wall clock runs this many times faster: one alarm a minute is one every six seconds.
SPEED = 10
MINUTE = 60.0 / SPEED
FIRST_DUE = datetime.datetime(2026, 12, 16, 7, 0)
# The program's clock starts this long before the first alarm (fake time): room for start-up.
LEAD = datetime.timedelta(seconds=90)
# A run that ends by itself shows for two seconds. One that is clicked would show far past the next
# alarm's minute, so a click that did not end it cannot pass unseen.
SHORT_DISPLAY, LONG_DISPLAY = 2, 60


def clicked(run):
    return run % 2 == 1  # runs are counted from 1: the first, third, ... are clicked


def is_green(pixel):
    r, g, b = pixel
    return g > 120 and g > r + 50 and g > b + 50


def proc_figures(pid):
    """Resident memory in KiB and the number of open files of a process."""
    with open("/proc/%d/status" % pid, encoding="ascii") as f:
        rss = next(int(line.split()[1]) for line in f if line.startswith("VmRSS:"))
    return rss, len(os.listdir("/proc/%d/fd" % pid))


class LongRun(TolvaneDesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        cls.sound = os.path.join(cls.media, "beep.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", cls.sound, "synth", "1", "sine", "440"],
                       check=True)

    def alarms(self):
        xml = []
        for run in range(1, RUNS + 1):
            due = FIRST_DUE + datetime.timedelta(minutes=run - 1)
            xml.append(ALARM.format(name="Run %d" % run, hour=due.hour, minute=due.minute, image=self.image,
                                    sound=self.sound, display=LONG_DISPLAY if clicked(run) else SHORT_DISPLAY))
        return "<alarms>" + "".join(xml) + "</alarms>"

    def keep_shot(self, name):
        """TOLVANE_KEEP_SHOTS=<folder> keeps a screenshot of the moment for a look."""
        folder = os.environ.get("TOLVANE_KEEP_SHOTS")
        if folder:
            self.desk.screenshot(os.path.join(folder, "long-run-%s.png" % name))

    def steady_figures(self, pid):
        """The figures once two reads a fifth of a second apart agree: the end of a run frees its
        picture and its sound a moment after the picture has gone from the screen."""
        last = None

        def settled():
            nonlocal last
            now, last = last, proc_figures(pid)
            return now == last
        wait_for(settled, 10, interval=0.2)
        return last

    def test_forty_alarms_in_a_row_keep_memory_and_open_files_steady(self):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write(self.alarms())
        started = time.monotonic()
        env = fake_clock_env(FIRST_DUE - LEAD, SPEED)
        env["QUARROW_META_URL"] = "http://127.0.0.1:9/meta/"  # nothing here is about the network
        app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(forget_fake_clock, app)
        self.addCleanup(stop, app)
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$"), 20), "no main window: " + output_of(app))

        def real_time_of(run):
            """When the run's minute begins, on this process's monotonic clock."""
            return started + (LEAD.total_seconds() + (run - 1) * 60) / SPEED

        self.assertLess(time.monotonic(), real_time_of(1) - 1, "the program took too long to start")
        self.assertFalse(is_green(self.centre_pixel()), "a picture showed before the first alarm")
        figures, lateness, lengths = {}, [], []
        for run in range(1, RUNS + 1):
            green = wait_for(lambda: is_green(self.centre_pixel()), MINUTE * 2 + 10)
            shown_at = time.monotonic()
            self.assertTrue(green, "run %d never showed its picture: %s" % (run, output_of(app)))
            self.assertGreater(shown_at, real_time_of(run) - 0.5, "run %d showed before its minute" % run)
            lateness.append(shown_at - real_time_of(run))
            if run == 1:
                self.keep_shot("showing")
            if clicked(run):
                self.desk.move_pointer(960, 540)
                self.desk.run(["xdotool", "click", "1"])
            gone = wait_for(lambda: not is_green(self.centre_pixel()), SHORT_DISPLAY + 10)
            lengths.append(time.monotonic() - shown_at)
            self.assertTrue(gone, "run %d did not end %s" % (run, "on a click" if clicked(run) else "by itself"))
            if run == 1:
                self.keep_shot("after-1")
            if run in MEASURED_AFTER:
                figures[run] = self.steady_figures(app.pid)
            # The next alarm is due a minute on; this one must be over well before.
            self.assertLess(time.monotonic(), real_time_of(run + 1), "run %d lasted into the next minute" % run)

        (rss_first, fds_first), (rss_last, fds_last) = figures[MEASURED_AFTER[0]], figures[MEASURED_AFTER[1]]
        print("\nAfter run %d: VmRSS %d KiB, %d open files" % (MEASURED_AFTER[0], rss_first, fds_first))
        print("After run %d: VmRSS %d KiB, %d open files" % (MEASURED_AFTER[1], rss_last, fds_last))
        print("Picture showed %.2f s to %.2f s after its minute began; clicked runs lasted up to %.2f s, the "
              "others %.2f s to %.2f s; %.0f s in all" % (
                  min(lateness), max(lateness), max(lengths[0::2]), min(lengths[1::2]), max(lengths[1::2]),
                  time.monotonic() - started))
        with self.subTest("resident memory"):
            self.assertLessEqual(abs(rss_last - rss_first), RSS_MARGIN_KIB, "moved by %d KiB" % (rss_last - rss_first))
        with self.subTest("open files"):
            self.assertEqual(fds_last, fds_first)
        self.assertIsNone(app.poll())


if __name__ == "__main__":
    unittest.main(verbosity=2)
