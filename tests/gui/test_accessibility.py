"""What a screen reader finds in Tolvane: the real program on the test desktop with the
accessibility bus (at-spi2-core) on the desktop's session bus, its windows read over AT-SPI with
pyatspi, as Orca reads them. Every control a user can reach with Tab is named (and a label tied to
it is its own); the alarm list tells the selected row; the clock face is named with its time and
its keys change it; a ringing alarm's window is named "Alarm: <name>", and the main window's File
menu ends or snoozes the run from the keyboard.

pyatspi is Debian's (python3-pyatspi), for Debian's /usr/bin/python3: the test is registered to run
with that interpreter. With TOLVANE_A11Y_DUMP=<file> it writes the trees it read to that file."""
import datetime
import os
import re
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import PICTURE_GREEN, TolvaneDesktopTest, fake_clock_env, forget_fake_clock, output_of, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="{name}" desc="{desc}" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="{days}" active="{active}" '
         'ring_until_answered="true"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="1" fade_out="0"/>'
         '<audio version="1" media="{sound}" fade_in="0" fade_out="0" start="0" duration="1"/></effect></alarm>')
SETTINGS = ('<config><window><position x="40" y="40"/><size x="520" y="416" maximized="false"/></window>'
            '<history><position x="600" y="40"/><size x="400" y="400" maximized="false"/></history>'
            '<options build_number="0" check_updates="false" snooze_minutes="1" ring_limit_minutes="5"/></config>')
# Monday to Friday, and Saturday with Sunday (bit 1 is Monday).
WEEKDAYS, WEEKENDS = 0x3E, 0xC0
# The faked wall clock of the ringing test runs this many times faster than the real one.
SPEED = 10

pyatspi = None
Atspi = None
GLib = None


def time_pattern(hour, minute):
    """A time of day as the locale may write it: "18:05", "7:30", "06:05 PM"."""
    twelve = (hour % 12) or 12
    return r"(0?%d:%02d|0?%d:%02d\s?%s)" % (hour, minute, twelve, minute, "PM" if hour >= 12 else "AM")


def import_pyatspi():
    """pyatspi, or the reason it cannot be had."""
    global pyatspi, Atspi, GLib
    try:
        import gi
        gi.require_version("Atspi", "2.0")
        from gi.repository import Atspi as atspi_module, GLib as glib_module
        import pyatspi as pyatspi_module
    except (ImportError, ValueError) as error:
        return "python3-pyatspi is not available to %s (%s); scripts/setup installs it for /usr/bin/python3" % (
            sys.executable, error)
    pyatspi, Atspi, GLib = pyatspi_module, atspi_module, glib_module
    return None


def pump_events():
    """Hands AT-SPI events that arrived to their listeners (they come through GLib's main loop)."""
    context = GLib.MainContext.default()
    while context.pending():
        context.iteration(False)


def fresh(accessible):
    """The accessible with what was read of it forgotten. pyatspi keeps what it read, and this
    process runs no event loop through which the program's changes would reach that cache."""
    try:
        Atspi.Accessible.clear_cache(accessible)
    except Exception:  # an object that went away meanwhile
        pass
    return accessible


def has_state(accessible, state):
    try:
        return fresh(accessible).getState().contains(state)
    except Exception:  # an object that went away meanwhile
        return False


def descendants(accessible):
    """The accessible and everything under it, depth first."""
    try:
        fresh(accessible)
        children = [accessible.getChildAtIndex(i) for i in range(accessible.childCount)]
    except Exception:
        return
    yield accessible
    for child in children:
        if child is not None:
            yield from descendants(child)


def text_of(path):
    try:
        with open(path, encoding="utf-8") as f:
            return f.read()
    except FileNotFoundError:
        return ""


def label_text(text):
    """A label as the control's name would be: without its Alt-key marker and colon."""
    return re.sub(r"\s*[:\uff1a]\s*$", "", text.replace("&", "")).strip()


def describe(accessible):
    return "%s %r" % (accessible.getRoleName(), accessible.name)


def tree_text(accessible, depth=0):
    """The tree as a screen reader's user would be told it: role, name, description, states."""
    lines = []
    try:
        states = [name for name, state in (("focusable", pyatspi.STATE_FOCUSABLE), ("showing", pyatspi.STATE_SHOWING),
                                           ("focused", pyatspi.STATE_FOCUSED), ("enabled", pyatspi.STATE_SENSITIVE))
                  if has_state(accessible, state)]
        line = "  " * depth + describe(accessible)
        if accessible.description:
            line += " description=%r" % accessible.description
        for relation in accessible.getRelationSet():
            if relation.getRelationType() == pyatspi.RELATION_LABELLED_BY and relation.getNTargets():
                line += " labelled by %r" % relation.getTarget(0).name
        lines.append(line + " [%s]" % ", ".join(states))
        for i in range(accessible.childCount):
            lines.extend(tree_text(accessible.getChildAtIndex(i), depth + 1))
    except Exception as error:
        lines.append("  " * depth + "(gone: %s)" % error)
    return lines


class AccessibilityOverAtSpi(TolvaneDesktopTest):
    @classmethod
    def setUpClass(cls):
        missing = import_pyatspi()
        if missing:
            # The setup installs it: on CI its absence is a fault of the machine, not a reason to skip.
            if os.environ.get("CI") == "true":
                raise AssertionError(missing)
            raise unittest.SkipTest(missing)
        super().setUpClass()
        try:
            cls.start_accessibility_bus()
        except BaseException:
            super().tearDownClass()
            raise
        cls.sound = os.path.join(cls.media, "beep.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "22050", "-c", "1", cls.sound, "synth", "1", "sine", "660"],
                       check=True)

    @classmethod
    def start_accessibility_bus(cls):
        """The desktop's session bus with the accessibility bus launcher on it, as a desktop session
        has them; the toolkit's bridge in the program finds the bus there, and so does pyatspi here."""
        desk = cls.desk
        desk.start_session_bus()
        # The test desktop keeps the toolkit's bridge off; here it is the point.
        desk.env.pop("NO_AT_BRIDGE", None)
        desk.env["GTK_A11Y"] = "atspi"
        launcher = "/usr/libexec/at-spi-bus-launcher"
        if not os.path.exists(launcher):
            raise unittest.SkipTest("the accessibility bus launcher %s is missing (Debian: at-spi2-core)" % launcher)
        desk._start([launcher, "--launch-immediately", "--a11y=1"])

        def address():
            answer = subprocess.run(["gdbus", "call", "--session", "--dest", "org.a11y.Bus", "--object-path",
                                     "/org/a11y/bus", "--method", "org.a11y.Bus.GetAddress"], env=desk.env,
                                    capture_output=True, text=True)
            found = re.search(r"'([^']+)'", answer.stdout)
            return found.group(1) if found else None
        if not wait_for(address, 20, interval=0.2):
            raise unittest.SkipTest("the accessibility bus did not start: at-spi-bus-launcher gave no address on "
                                    "the session bus")
        # pyatspi asks the same session bus (and the display's root window) for the bus.
        for name in ("DISPLAY", "DBUS_SESSION_BUS_ADDRESS", "XDG_RUNTIME_DIR"):
            os.environ[name] = desk.env[name]
        os.environ.pop("AT_SPI_BUS_ADDRESS", None)

    def setUp(self):
        super().setUp()
        self.events = []
        self.dump_lines = []

    def tearDown(self):
        path = os.environ.get("TOLVANE_A11Y_DUMP")
        if path and self.dump_lines:
            with open(path, "a", encoding="utf-8") as dump:
                dump.write("\n".join(["## " + self.id()] + self.dump_lines) + "\n")

    def dump(self, title, accessible):
        self.dump_lines += ["# " + title] + tree_text(accessible)

    # ---- the program over AT-SPI ----

    def start(self, alarms, extra_env=None):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + "".join(alarms) + "</alarms>")
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS)
        env = {"QUARROW_META_URL": "http://127.0.0.1:9/meta/"}
        env.update(extra_env or {})
        app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(stop, app)
        self.app = app
        self.accessible_app = wait_for(self.find_application, 30, interval=0.2)
        if not self.accessible_app:
            self.fail("Tolvane never showed on the accessibility bus: " + output_of(app))
        return app

    def find_application(self):
        desktop = pyatspi.Registry.getDesktop(0)
        for i in range(desktop.childCount):
            application = desktop.getChildAtIndex(i)
            try:
                if application is not None and application.get_process_id() == self.app.pid:
                    return application
            except Exception:
                continue
        return None

    def window(self, name, timeout=15):
        """The program's top-level window of that name, once it shows."""
        def find():
            for i in range(fresh(self.accessible_app).childCount):
                window = self.accessible_app.getChildAtIndex(i)
                if window is not None and window.name == name and has_state(window, pyatspi.STATE_SHOWING):
                    return window
            return None
        found = wait_for(find, timeout, interval=0.1)
        if not found:
            names = [self.accessible_app.getChildAtIndex(i).name for i in range(self.accessible_app.childCount)]
            self.fail("no window %r; the program has %s" % (name, names))
        return found

    def focused(self, window):
        for accessible in descendants(window):
            if has_state(accessible, pyatspi.STATE_FOCUSED) and accessible is not window:
                return accessible
        return None

    def key(self, *keys):
        self.desk.run(["xdotool", "key", "--delay", "60"] + list(keys))

    def tab_to(self, window, matches, tries=12):
        """Presses Tab until the focus is on a control that `matches`; gives it."""
        for _ in range(tries):
            control = self.focused(window)
            if control is not None and matches(control):
                return control
            self.key("Tab")
            wait_for(lambda: self.focused(window) is not control, 2)
        self.fail("Tab never reached the control; the focus is on %s" % describe(self.focused(window)))

    def assert_every_control_is_named(self, window, title):
        """Every control the keyboard can reach in what shows of the window has a name, and a label
        tied to it is its own (a screen reader reads the label in place of the name)."""
        self.dump(title, window)
        unnamed, mislabelled = [], []
        for accessible in descendants(window):
            if not (has_state(accessible, pyatspi.STATE_FOCUSABLE) and has_state(accessible, pyatspi.STATE_SHOWING)):
                continue
            if not accessible.name.strip():
                unnamed.append(describe(accessible))
            for relation in accessible.getRelationSet():
                if relation.getRelationType() != pyatspi.RELATION_LABELLED_BY:
                    continue
                for i in range(relation.getNTargets()):
                    label = relation.getTarget(i)
                    if label is not None and label_text(label.name) != accessible.name.strip():
                        mislabelled.append("%s labelled %r" % (describe(accessible), label.name))
        self.assertEqual(unnamed, [], "%s: controls without a name" % title)
        self.assertEqual(mislabelled, [], "%s: controls read with another control's label" % title)

    def listen(self, event_type):
        """Keeps the events of that type from now on in self.events as (type, source, detail)."""
        def heard(event):
            detail = event.any_data
            self.events.append((event.type, event.source, getattr(detail, "name", detail)))
        pyatspi.Registry.registerEventListener(heard, event_type)
        self.addCleanup(pyatspi.Registry.deregisterEventListener, heard, event_type)

    def heard(self, event_type, detail_pattern):
        pump_events()
        return any(kind.startswith(event_type) and isinstance(detail, str) and re.fullmatch(detail_pattern, detail)
                   for kind, _, detail in self.events)

    # ---- the tests ----

    def test_main_window_editor_and_preferences_name_every_control_and_read_the_list_and_the_clock_face(self):
        self.start([ALARM.format(name="Wake up", desc="Tea", hour=7, minute=30, days=WEEKDAYS, active="true",
                                 image=self.image, sound=self.sound),
                    ALARM.format(name="Gym", desc="", hour=18, minute=5, days=WEEKENDS, active="false",
                                 image=self.image, sound=self.sound)])
        main = self.window("Tolvane")
        self.desk.activate(self.desk.wait_window("^Tolvane$")[0])
        self.assert_every_control_is_named(main, "main window")
        rows = {"Wake up": r"Wake up, %s, Weekdays, Active" % time_pattern(7, 30),
                "Gym": r"Gym, %s, Weekends, Disabled" % time_pattern(18, 5)}

        # The list has the focus and reads its selected row; moving the selection reads the next,
        # and the screen reader is told (the row becomes the list's active descendant).
        alarm_list = self.focused(main)
        self.assertIsNotNone(alarm_list, "nothing in the main window has the focus")
        self.assertEqual((alarm_list.getRoleName(), alarm_list.name), ("list", "Alarms"))
        self.listen("object:active-descendant-changed")
        self.key("Home")
        first = wait_for(lambda: fresh(alarm_list).description, 5)
        self.assertTrue(any(re.fullmatch(row, first or "") for row in rows.values()), first)
        self.key("End")
        second = wait_for(lambda: fresh(alarm_list).description if alarm_list.description != first else None, 5)
        self.assertTrue(second, "the list's description did not follow the selection")
        self.assertTrue(any(re.fullmatch(row, second) for row in rows.values()), second)
        self.assertTrue(wait_for(lambda: self.heard("object:active-descendant-changed", re.escape(second)), 5),
                        "no active-descendant event named the row: %s" % self.events)

        # The editor on the selected alarm (Gym or Wake up, whichever is last): every page's
        # controls are named, and the clock face is a spin button named with the time it shows.
        self.key("Home")
        wait_for(lambda: fresh(alarm_list).description == first, 5)
        selected = "Wake up" if re.fullmatch(rows["Wake up"], first) else "Gym"
        hour, minute = (7, 30) if selected == "Wake up" else (18, 5)
        self.key("Return")
        editor = self.window("Alarm Effect Editor")
        self.assert_every_control_is_named(editor, "editor, time page")
        face = self.tab_to(editor, lambda c: c.getRoleName() == "spin button" and c.name.startswith("Alarm time"))
        self.assert_face_reads(face, hour, minute)
        self.assertIn("Page Up", face.description, "the face does not say which keys change it")
        self.key("Up")
        self.assert_face_reads(face, hour, minute + 1)
        self.key("Page_Up")
        self.assert_face_reads(face, hour + 1, minute + 1)
        self.key("Page_Down", "Down")
        self.assert_face_reads(face, hour, minute)
        self.assertTrue(has_state(face, pyatspi.STATE_FOCUSED), "the keys took the focus off the face")

        self.key("ctrl+Next")
        wait_for(lambda: self.focused(editor) is not face, 5)
        self.assert_every_control_is_named(editor, "editor, visual page")
        self.key("ctrl+Next")
        wait_for(lambda: any(c.name == "Sound file" and has_state(c, pyatspi.STATE_SHOWING)
                             for c in descendants(editor)), 10)
        self.assert_every_control_is_named(editor, "editor, audio page")
        self.key("Escape")
        self.assertTrue(wait_for(lambda: not has_state(editor, pyatspi.STATE_SHOWING), 10), "Esc did not close")

        main_window = self.desk.wait_window("^Tolvane$")
        self.desk.activate(main_window[0])
        self.key("ctrl+comma")
        preferences = self.window("Preferences")
        self.assert_every_control_is_named(preferences, "Preferences")
        self.key("Escape")
        self.assertTrue(wait_for(lambda: not has_state(preferences, pyatspi.STATE_SHOWING), 10))

    def assert_face_reads(self, face, hour, minute):
        """The face's name carries the time: 24-hour or 12-hour, as the program shows it."""
        pattern = r"Alarm time %s" % time_pattern(hour, minute)
        name = wait_for(lambda: face.name if re.fullmatch(pattern, fresh(face).name) else None, 5)
        self.assertTrue(name, "the face reads %r, not %02d:%02d" % (face.name, hour, minute))

    def test_a_ringing_alarm_is_named_and_the_keyboard_ends_or_snoozes_it(self):
        for command, snoozed in (("ctrl+e", False), ("ctrl+s", True)):
            with self.subTest(command=command):
                if snoozed:
                    stop(self.app)  # one instance at a time, also after a failed first round
                    TolvaneDesktopTest.setUp(self)  # a fresh per-user folder
                due = (datetime.datetime.now() + datetime.timedelta(minutes=3)).replace(second=0, microsecond=0)
                env = fake_clock_env(due - datetime.timedelta(seconds=30), SPEED)
                app = self.start([ALARM.format(name="Wake Up", desc="", hour=due.hour, minute=due.minute,
                                               days=0xFE, active="true", image=self.image, sound=self.sound)], env)
                self.addCleanup(forget_fake_clock, app)
                main = self.window("Tolvane")
                end_item = next(c for c in descendants(main) if c.name == "End Running Alarm")
                self.assertFalse(has_state(end_item, pyatspi.STATE_SENSITIVE), "End offered while nothing rings")

                self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 60, interval=0.1),
                                "the alarm did not ring: " + output_of(app))
                alarm_window = self.window("Alarm: Wake Up")
                self.assertEqual(self.desk.window_ids("^Alarm: Wake Up$"), self.desk.window_ids("^Alarm: "),
                                 "the window's title is not the alarm's")
                self.assert_every_control_is_named(alarm_window, "ringing alarm's window")
                self.assert_every_control_is_named(main, "main window while an alarm rings")
                self.assertTrue(wait_for(lambda: has_state(end_item, pyatspi.STATE_SENSITIVE), 5),
                                "the File menu does not offer End while the alarm rings")

                # The user is in Tolvane's main window and presses the key.
                self.desk.activate(self.desk.wait_window("^Tolvane$")[0])
                self.key(command)
                self.assertTrue(wait_for(lambda: self.centre_pixel() != PICTURE_GREEN, 10, interval=0.1),
                                "%s did not end the ringing alarm" % command)
                self.assertTrue(wait_for(lambda: not has_state(alarm_window, pyatspi.STATE_SHOWING), 10))
                history = os.path.join(self.data, "history.xml")
                entry = 'snoozed="%s"' % ("true" if snoozed else "false")
                self.assertTrue(wait_for(lambda: entry in text_of(history), 10),
                                "the run is not in the history as %s" % entry)
                if not snoozed:
                    self.check_history_after_the_run()
                if snoozed:
                    # A minute of the faked clock later it rings again.
                    self.assertTrue(wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 30, interval=0.1),
                                    "the snoozed alarm did not ring again")
                self.assertIsNone(app.poll())
                stop(app)


    def check_history_after_the_run(self):
        """The history window that comes up after a run reads the run, and Enter on it does what a
        double click does: back to the main window with the run's alarm."""
        history = self.window("Alarm History")
        self.assert_every_control_is_named(history, "history window after the run")
        runs = next(c for c in descendants(history) if c.getRoleName() == "list")
        self.assertEqual(runs.name, "Alarm History")
        self.desk.activate(self.desk.wait_window("^Alarm History$")[0])
        self.key("Home")
        self.assertTrue(wait_for(lambda: re.fullmatch(r"Wake Up \(.+\)", fresh(runs).description), 5),
                        "the history list reads %r" % runs.description)
        self.key("Return")
        self.assertTrue(wait_for(lambda: self.desk.active_window_name() == "Tolvane", 10),
                        "Enter on the run did not bring the main window: %r" % self.desk.active_window_name())


if __name__ == "__main__":
    unittest.main()
