"""Preferences > "Wake Computer for Alarms" with the real Tolvane on a desktop, checked where the kernel
keeps the timer: /proc/<pid>/fdinfo shows Tolvane's timerfd on CLOCK_REALTIME_ALARM (clockid 8)
and the time left (it_value), which must match the next due moment less the lead (a minute).

Switched on from the menu, the timer follows the next alarm, moves when an alarm created in the
editor comes first, goes (the descriptor is closed) when switched off and is closed at Exit; a
snooze kept from the last run is woken for; a time-zone change (a private mount namespace with
another zone bound over /etc/localtime) moves it; and a Tolvane started without CAP_WAKE_ALARM
(setpriv) refuses the option with a message box and leaves the setting as it was, unless
tolvane-wake beside it was given the capability (setcap): then the helper keeps the timer.

A real suspend and wake cannot happen on a test machine: everything up to the kernel's timer is
checked, not the real-time clock's alarm itself."""
import ctypes
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import types
import unittest
from zoneinfo import ZoneInfo

sys.path.insert(0, os.path.dirname(__file__))
from desktop import APP_DIR, TolvaneDesktopTest, output_of, stop, wait_for, wait_for_value  # noqa: E402

CLOCK_REALTIME_ALARM = 8
# How long before a due moment the computer is woken, then the later steps
# (scheduler/wake_schedule.h: WAKE_STEP_SECONDS).
WAKE_STEPS = (60, 5, 0)
# Seconds the kernel's time left may differ from the expectation (reading the clock twice,
# and a whole second of rounding).
SLACK = 2.5
CAPTION = "Wake Computer for Alarms"
DROP_CAPABILITY = ["setpriv", "--inh-caps=-wake_alarm", "--bounding-set=-wake_alarm"]
# Root without root's automatic capabilities (SECBIT_NOROOT): Tolvane runs with none, while a
# program file given a capability with setcap still gets it, as for any other user.
NO_CAPABILITIES = ["setpriv", "--securebits=+noroot", "--inh-caps=-all"]

ALARM = ('<alarm version="1" name="{name}" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"{extra}><effect>'
         '<visual version="1" image="" mask="" fade_in="0" display="1" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
SETTINGS = ('<?xml version="1.0" encoding="UTF-8"?>\n<config>\n'
            ' <window><position x="200" y="100"/><size x="400" y="540" maximized="false"/></window>\n'
            ' <history><position x="136" y="164"/><size x="300" y="400" maximized="false"/></history>\n'
            ' <options build_number="0" check_updates="false" snooze_minutes="10"{wake}/>\n</config>\n')


def may_wake():
    """Whether a process started like this one may have a wake timer (root has CAP_WAKE_ALARM)."""
    libc = ctypes.CDLL(None, use_errno=True)
    fd = libc.timerfd_create(CLOCK_REALTIME_ALARM, 0o2000000)  # TFD_CLOEXEC
    if fd < 0:
        return False
    os.close(fd)
    return True


def wake_timers(pid):
    """The process's timerfds on CLOCK_REALTIME_ALARM as the kernel reports them: seconds left
    (0 when not set), one per descriptor."""
    timers = []
    folder = "/proc/%d/fdinfo" % pid
    for fd in os.listdir(folder):
        try:
            with open(os.path.join(folder, fd)) as f:
                text = f.read()
        except OSError:
            continue  # closed meanwhile
        if re.search(r"^clockid:\s*%d$" % CLOCK_REALTIME_ALARM, text, re.M):
            value = re.search(r"^it_value:\s*\((\d+),\s*(\d+)\)", text, re.M)
            timers.append(int(value.group(1)) + int(value.group(2)) / 1e9)
    return timers


def alarm_queued(seconds):
    """Whether the kernel's queue of alarm timers (/proc/timer_list: an entry "alarmtimer_fired"
    and its expiry in nanoseconds) holds one for that moment; None when the list is unreadable.
    A timer's fdinfo alone cannot say that a cleared one is gone: it keeps its last time left."""
    try:
        with open("/proc/timer_list") as f:
            text = f.read()
    except OSError:
        return None
    return re.search(r"alarmtimer_fired.*\n\s*# expires at %d000000000-" % seconds, text) is not None


def wake_moment(due):
    """When the timer should ring for a due moment (seconds since 1970), from now on."""
    now = time.time()
    for step in WAKE_STEPS:
        if due - step > now:
            return due - step
    return None


def next_at(hour, minute, after=None):
    """The next local moment at hour:minute:00 after `after` (a datetime; default now)."""
    after = after or datetime.datetime.now()
    moment = after.replace(hour=hour, minute=minute, second=0, microsecond=0)
    if moment <= after:
        moment += datetime.timedelta(days=1)
    return moment


def alarm_xml(name, moment, snoozed_until=None):
    extra = ' snoozed_until="%s"' % snoozed_until.strftime("%Y-%m-%d %H:%M:%S") if snoozed_until else ""
    return ALARM.format(name=name, hour=moment.hour, minute=moment.minute, extra=extra)


class WakeTimer(TolvaneDesktopTest):
    def setUp(self):
        super().setUp()
        self.shots = os.environ.get("TOLVANE_KEEP_SHOTS") or tempfile.mkdtemp(prefix="tolvane-shots-")
        if not os.environ.get("TOLVANE_KEEP_SHOTS"):
            self.addCleanup(shutil.rmtree, self.shots, True)

    # ---- driving the program ----

    def start(self, alarms="", wake=None, prefix=(), extra_env=None, unset=()):
        """Starts Tolvane (through the prefix command, which must end by running it in the same
        process) with these alarms and, when wake is True or False, a settings.xml that says so."""
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        if wake is not None:
            with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
                f.write(SETTINGS.format(wake=' wake_for_alarms="%s"' % ("true" if wake else "false")))
        env = dict(self.desk.env, XDG_CONFIG_HOME=self.config, QUARROW_META_URL="http://127.0.0.1:9/meta/")
        env.update(extra_env or {})
        for name in unset:
            env.pop(name, None)
        log = tempfile.NamedTemporaryFile(prefix="tolvane-out-", dir=self.desk.tmp, delete=False)
        app = subprocess.Popen([*prefix, os.path.join(APP_DIR, "Tolvane")], env=env, cwd=self.desk.tmp,
                               stdout=log, stderr=subprocess.STDOUT)
        log.close()
        app.output_path = log.name
        self.addCleanup(stop, app)
        self.main = wait_for(lambda: self.main_window(), 20)
        self.assertTrue(self.main, "the main window did not appear: " + output_of(app))
        return app

    def main_window(self):
        # The tray icon is a small window of the program's name too.
        for window in self.window("^Tolvane$"):
            if self.desk.geometry(window)[2] >= 100:
                return window
        return None

    def choose(self, menu_key, item_keys):
        """Opens a menu of the main window by its key and picks an item by keys, once it shows."""
        self.assertTrue(self.desk.activate(self.main), "the main window did not come to the front")
        self.desk.run(["xdotool", "key", menu_key])
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the menu did not open")
        self.desk.run(["xdotool", "key"] + item_keys)
        self.assertTrue(wait_for(lambda: not self.desk.popup_ids(), 10), "the menu did not close")

    def switch_wake(self):
        """Preferences (Ctrl+,) > "Wake Computer for Alarms", by its key, and OK."""
        self.desk.change_preferences(self.main, ["alt+w"])

    def shot(self, name):
        path = os.path.join(self.shots, name + ".png")
        self.desk.screenshot(path)
        return path

    def setting(self):
        with open(os.path.join(self.data, "settings.xml"), encoding="utf-8") as f:
            found = re.search(r'wake_for_alarms="([^"]*)"', f.read())
        return found.group(1) if found else None

    # ---- what the kernel says ----

    def assert_set_for(self, app, due, what, timeout=10):
        """Waits until Tolvane's one wake timer is set for the due moment (seconds since 1970) less
        the lead, as the kernel counts the time left."""
        def matches():
            timers = wake_timers(app.pid)
            expected = wake_moment(due)
            return (len(timers) == 1 and expected is not None and abs(timers[0] - (expected - time.time())) < SLACK
                    and alarm_queued(int(expected)) in (True, None))
        if not wait_for(matches, timeout, interval=0.2):
            expected = wake_moment(due)
            self.fail("%s: the wake timer is not set for %s (%.1f s left expected); the kernel reports %s s left"
                      % (what, time.strftime("%H:%M:%S", time.localtime(due)),
                         (expected or 0) - time.time(), wake_timers(app.pid)))

    def assert_no_wake_timer(self, app, what, timeout=10):
        self.assertTrue(wait_for(lambda: wake_timers(app.pid) == [], timeout, interval=0.2),
                        "%s: a wake timer is still open: %s s left" % (what, wake_timers(app.pid)))

    # ---- the cases ----

    def test_switched_on_it_follows_the_next_alarm_through_an_edit_and_goes_when_switched_off(self):
        if not may_wake():
            self.skipTest("this user may not wake the computer (no CAP_WAKE_ALARM)")
        later = (datetime.datetime.now() + datetime.timedelta(hours=3)).replace(second=0, microsecond=0)
        app = self.start(alarm_xml("Later", later))
        self.assert_no_wake_timer(app, "off by default")
        self.assertEqual(self.setting(), "false")

        self.switch_wake()
        self.assert_set_for(app, later.timestamp(), "switched on")
        self.assertEqual(self.setting(), "true", "the option is stored at once")

        # File > Create Alarm, OK at once: the editor's template rings at the next full hour,
        # before "Later", and the timer moves to it.
        opened = datetime.datetime.now()
        self.choose("alt+f", ["c"])
        editor = self.desk.wait_window("^Alarm Effect Editor$")
        self.assertTrue(editor, "the editor did not open")
        self.assertTrue(self.desk.activate(editor[0]), "the editor did not come to the front")
        self.desk.run(["xdotool", "key", "Return"])  # OK is the default button
        self.assertTrue(self.desk.wait_window("^Alarm Effect Editor$", present=False), "the editor did not close")
        template = next_at(1 if opened.hour == 23 else opened.hour + 1, 0, opened)
        self.assert_set_for(app, template.timestamp(), "after an alarm was created before it")

        # Preferences with its check box ticked, for a look.
        self.assertTrue(self.desk.activate(self.main))
        self.desk.run(["xdotool", "key", "ctrl+comma"])
        self.assertTrue(self.desk.wait_window("^Preferences$"), "Ctrl+, did not open Preferences")
        self.shot("preferences-wake-on")
        self.desk.run(["xdotool", "key", "Escape"])
        self.assertTrue(self.desk.wait_window("^Preferences$", present=False), "Esc did not close Preferences")

        set_for = int(wake_moment(template.timestamp()))
        self.switch_wake()
        self.assert_no_wake_timer(app, "switched off")
        self.assertIn(alarm_queued(set_for), (False, None), "switched off, the kernel still holds the wake-up")
        self.assertEqual(self.setting(), "false")

        self.switch_wake()
        self.assert_set_for(app, template.timestamp(), "switched on again")

        self.choose("alt+f", ["x"])
        self.desk.confirm_exit()
        self.assertEqual(app.wait(20), 0)
        self.assertEqual(self.setting(), "true", "kept for the next start")

    def test_a_snooze_kept_from_the_last_run_is_woken_for_before_a_later_alarm(self):
        if not may_wake():
            self.skipTest("this user may not wake the computer (no CAP_WAKE_ALARM)")
        now = datetime.datetime.now().replace(microsecond=0)
        alarm = (now + datetime.timedelta(hours=5)).replace(second=0)
        snooze = now + datetime.timedelta(minutes=9, seconds=17)  # an odd second, as snoozes end
        app = self.start(alarm_xml("Snoozed", alarm, snoozed_until=snooze), wake=True)
        self.assert_set_for(app, snooze.timestamp(), "a snooze before the alarm")

    def test_a_time_zone_change_moves_the_timer_to_the_same_time_of_day_in_the_new_zone(self):
        if not may_wake():
            self.skipTest("this user may not wake the computer (no CAP_WAKE_ALARM)")
        if os.geteuid() != 0:
            self.skipTest("needs root for a mount namespace of its own")
        later = (datetime.datetime.now() + datetime.timedelta(hours=3)).replace(second=0, microsecond=0)
        # /etc/localtime belongs to this Tolvane alone in a private mount namespace; TZ unset, so
        # that the C library reads it, and again when it changes (the wall-clock timer's wake-up
        # asks, at the latest at the next minute).
        app = self.start(alarm_xml("Later", later), wake=True,
                         prefix=["unshare", "--mount", "--propagation", "private"], unset=["TZ"])
        self.assert_set_for(app, later.timestamp(), "in the first zone")
        zone = "Etc/GMT+1"  # UTC-1: the local clock goes back to a time earlier than here
        subprocess.run(["nsenter", "--target", str(app.pid), "--mount", "--", "mount", "--bind",
                        "/usr/share/zoneinfo/" + zone, "/etc/localtime"], check=True)
        moved = later.replace(tzinfo=ZoneInfo(zone)).timestamp()
        self.assertNotAlmostEqual(moved, later.timestamp(), delta=60)
        self.assert_set_for(app, moved, "after the zone changed to " + zone, timeout=75)

    def test_without_the_capability_the_option_is_refused_with_a_message_and_stays_off(self):
        app = self.start(alarm_xml("Later", (datetime.datetime.now() + datetime.timedelta(hours=3))), wake=False,
                         prefix=DROP_CAPABILITY)
        self.switch_wake()
        box = self.desk.wait_window("^%s$" % CAPTION, timeout=15)
        self.assertTrue(box, "no message said why the option cannot be switched on: " + output_of(app))
        self.shot("wake-refused")
        self.desk.run(["xdotool", "windowactivate", "--sync", box[0], "key", "Return"])
        self.assertTrue(self.desk.wait_window("^%s$" % CAPTION, present=False), "the message did not close")
        self.assertEqual(self.setting(), "false")
        self.assertEqual(wake_timers(app.pid), [])
        self.assertIsNone(app.poll())

    def test_a_tolvane_without_the_capability_wakes_through_its_helper_given_it_with_setcap(self):
        helper = os.path.join(APP_DIR, "tolvane-wake")
        if subprocess.run(["setcap", "cap_wake_alarm+ep", helper], capture_output=True).returncode != 0:
            self.skipTest("setcap is missing or not allowed here")
        self.addCleanup(subprocess.run, ["setcap", "-r", helper], capture_output=True)
        later = (datetime.datetime.now() + datetime.timedelta(hours=3)).replace(second=0, microsecond=0)
        app = self.start(alarm_xml("Later", later), wake=False, prefix=NO_CAPABILITIES)

        def helpers():
            found = []
            for task in os.listdir("/proc/%d/task" % app.pid):
                with open("/proc/%d/task/%s/children" % (app.pid, task)) as f:
                    for child in f.read().split():
                        try:
                            with open("/proc/%s/comm" % child) as comm:
                                if comm.read().strip() == "tolvane-wake":
                                    found.append(int(child))
                        except OSError:
                            pass  # ended meanwhile
            return found

        self.switch_wake()
        started = wait_for(helpers, 10)
        self.assertTrue(started, "Tolvane did not start its helper: " + output_of(app))
        self.assert_set_for(types.SimpleNamespace(pid=started[0]), later.timestamp(), "kept by the helper")
        self.assertEqual(wake_timers(app.pid), [], "Tolvane itself may not hold one")
        self.assertEqual(self.window("^%s$" % CAPTION), [], "no refusal was to be shown")
        self.assertEqual(wait_for_value(self.setting, "true", 5), "true")

        self.switch_wake()
        self.assertTrue(wait_for(lambda: not helpers(), 10), "switched off, the helper still runs")
        self.assertIn(alarm_queued(int(wake_moment(later.timestamp()))), (False, None))
        self.assertEqual(wait_for_value(self.setting, "false", 5), "false")
        self.assertIsNone(app.poll())

    def test_on_in_the_file_but_not_allowed_at_start_is_logged_once_kept_and_refused_from_the_menu(self):
        app = self.start(alarm_xml("Later", (datetime.datetime.now() + datetime.timedelta(hours=3))), wake=True,
                         prefix=DROP_CAPABILITY)
        self.assertTrue(wait_for(lambda: [line for line in self.log_lines()
                                          if line.startswith("Wake Computer for Alarms is on, but")], 10),
                        "the refusal at start was not logged: %s" % self.log_lines())
        said = [line for line in self.log_lines() if line.startswith("Wake Computer for Alarms is on, but")]
        self.assertEqual(len(said), 1)
        self.assertIn("the system does not allow Tolvane to wake the computer (timerfd_create: Operation not "
                      "permitted)", said[0])
        self.assertEqual(wake_timers(app.pid), [])
        # The first such start also tells the user what to run to allow it (once for this helper file).
        told = self.desk.wait_window("^%s$" % CAPTION, timeout=15)
        self.assertTrue(told, "the refusal at start was not told")
        self.desk.run(["xdotool", "windowactivate", "--sync", told[0], "key", "Return"])
        self.assertTrue(self.desk.wait_window("^%s$" % CAPTION, present=False))
        # The item shows what is in effect (off): choosing it asks again, and is refused again.
        self.switch_wake()
        box = self.desk.wait_window("^%s$" % CAPTION, timeout=15)
        self.assertTrue(box, "choosing the item while not allowed must say why")
        self.desk.run(["xdotool", "windowactivate", "--sync", box[0], "key", "Return"])
        self.assertTrue(self.desk.wait_window("^%s$" % CAPTION, present=False))
        self.assertEqual(self.setting(), "true", "the wish stays stored for a start that is allowed")
        self.choose("alt+f", ["x"])
        self.desk.confirm_exit()
        self.assertEqual(app.wait(20), 0)
        self.assertEqual(self.setting(), "true")
        self.assertEqual(len([line for line in self.log_lines()
                              if line.startswith("Wake Computer for Alarms is on, but")]), 1)


if __name__ == "__main__":
    unittest.main(verbosity=2)
