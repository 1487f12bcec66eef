"""The alarm list as a keyboard user meets it, with the real Tolvane: Ctrl+N creates an alarm (the
editor's OK taken with Enter), Ctrl+D clones the selected one as "<name> (copy)", a click on a
column header or its View > "Sort by" key (Ctrl+1 to Ctrl+5) sorts by it and a second one reverses
it (kept in settings.xml over a restart), Delete asks before removing, Cancel preset and Esc cancelling, and alarms.xml holds what the list
showed. The main window's first size fits a 1366x768 screen, opens centred, and nothing in it is
clipped at scale 1, at scale 2 and with 40% larger text."""
import datetime
import os
import re
import shutil
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (Desktop, fake_clock_env, forget_fake_clock, layout_audit_problems, output_of,  # noqa: E402
                     stop, wait_for, wait_for_steady, wait_for_value)

ALARM = ('<alarm version="1" name="{name}" desc="" type="clock" h_start="{hour}" m_start="{minute}" s_start="0" '
         'h_duration="0" m_duration="0" s_duration="0" days="{days}" active="true"><effect>'
         '<visual version="1" image="" mask="" fade_in="1" display="1" fade_out="1"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
SCREEN_W, SCREEN_H = 1920, 1080
EDITOR_TITLE = "Alarm Effect Editor"
CONFIRM_TITLE = "Confirm Delete?"
# Wednesday morning: the alarms below all ring later, none while the test runs.
CLOCK_START = datetime.datetime(2026, 12, 16, 9, 10)
ROW_GREYS = ((0xEB, 0xEB, 0xEB), (0xFA, 0xFA, 0xFA))


def is_selection(pixel):
    """The selected row's background: the theme's selection blue."""
    r, g, b = pixel
    return b > 150 and b > r + 60


class AlarmListKeyboard(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-config-")
        self.data = os.path.join(self.config, "Tolvane")
        os.makedirs(self.data)
        self.addCleanup(shutil.rmtree, self.config, True)
        self.shots = os.environ.get("TOLVANE_KEEP_SHOTS") or tempfile.mkdtemp(prefix="tolvane-shots-")
        if not os.environ.get("TOLVANE_KEEP_SHOTS"):
            self.addCleanup(shutil.rmtree, self.shots, True)

    # ---- driving the program ----

    def start(self, alarms=None, extra_env=None):
        if alarms is not None:
            with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
                f.write("<alarms>" + "".join(alarms) + "</alarms>")
        env = dict(fake_clock_env(CLOCK_START))
        env.update(extra_env or {})
        self.app = self.desk.start_tolvane(self.config, extra_env=env)
        self.addCleanup(forget_fake_clock, self.app)
        self.addCleanup(stop, self.app)
        self.main = wait_for(lambda: self.window("^Tolvane$"), 20)
        self.assertTrue(self.main, "the main window did not appear: " + output_of(self.app))
        self.assertTrue(self.desk.activate(self.main), "the main window did not come to the front")
        return self.app

    def window(self, name):
        """The visible top-level window of that name; the tray icon, a small window of the same
        name, does not count."""
        for window in self.desk.run(["xdotool", "search", "--onlyvisible", "--name", name]).split():
            try:
                if self.desk.geometry(window)[2] >= 100:
                    return window
            except (KeyError, ValueError):
                pass
        return None

    def key(self, *keys):
        self.desk.run(["xdotool", "key", "--clearmodifiers", *keys])

    def pixels_column(self, x, y, height):
        rows = self.desk.grab(x, y, 1, height)
        return [tuple(rows[i:i + 3]) for i in range(0, len(rows), 3)]

    def rows(self):
        """The list's rows top to bottom as (top, bottom, selected), found by their colours."""
        x, y, width, height = self.desk.geometry(self.main)
        column = self.pixels_column(x + 4, y, height) + [(0, 0, 0)]
        rows, start, kind = [], 0, None
        for i, p in enumerate(column):
            now = "selected" if is_selection(p) else (p if p in ROW_GREYS else None)
            if now != kind:
                if kind is not None and i - start > 10:
                    rows.append((y + start, y + i, kind == "selected"))
                start, kind = i, now
        return rows

    def wait_rows(self, count, what):
        found = wait_for_value(lambda: len(self.rows()), count, 10)
        self.assertEqual(found, count, what)
        return self.rows()

    def selected_index(self):
        return next((i for i, row in enumerate(self.rows()) if row[2]), None)

    def saved_alarm_names(self):
        """Exits through File > Exit (answering its warning) and gives the names alarms.xml then holds, in its order."""
        self.assertTrue(self.desk.activate(self.main))
        self.key("alt+f")
        self.assertTrue(wait_for(self.desk.popup_ids, 5), "the File menu did not open")
        self.key("x")
        self.desk.confirm_exit()
        self.assertEqual(self.app.wait(20), 0)
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            return re.findall(r'<alarm [^>]*?name="([^"]*)"', f.read())

    def settings_text(self):
        with open(os.path.join(self.data, "settings.xml"), encoding="utf-8") as f:
            return f.read()

    def shot(self, name):
        self.desk.screenshot(os.path.join(self.shots, name + ".png"))

    # ---- the cases ----

    def test_create_clone_sort_and_remove_by_keyboard(self):
        self.start([ALARM.format(name="Wake up", hour=18, minute=30, days=0x3E)])
        # The list has the focus, and with it a selected row.
        rows = self.wait_rows(1, "one alarm, one row")
        self.assertTrue(wait_for(lambda: self.selected_index() == 0, 5), "the focused list shows no selected row")

        # Ctrl+N: the editor on a new alarm; its name typed over the selected one, Enter is OK.
        self.key("ctrl+n")
        editor = wait_for(lambda: self.window("^%s$" % EDITOR_TITLE), 10)
        self.assertTrue(editor, "Ctrl+N did not open the editor")
        self.assertTrue(wait_for(lambda: self.desk.active_window() == str(int(editor)), 5))
        self.key("ctrl+a")
        self.desk.run(["xdotool", "type", "--delay", "20", "Tea"])
        self.key("Return")
        self.assertTrue(wait_for(lambda: self.window("^%s$" % EDITOR_TITLE) is None, 10), "Enter did not close the editor")
        self.wait_rows(2, "the created alarm is not listed")

        # Enter edits the selected alarm (Esc leaves the editor); Shift+F10 and the Menu key open
        # the row's menu.
        self.assertTrue(self.desk.activate(self.main))
        self.key("Return")
        self.assertTrue(wait_for(lambda: self.window("^%s$" % EDITOR_TITLE), 10), "Enter did not open the editor")
        self.key("Escape")
        self.assertTrue(wait_for(lambda: self.window("^%s$" % EDITOR_TITLE) is None, 10), "Esc did not close it")
        for keys in ("shift+F10", "Menu"):
            self.assertTrue(self.desk.activate(self.main))
            self.key(keys)
            self.assertTrue(wait_for(self.desk.popup_ids, 5), keys + " opened no menu")
            self.shot("menu-" + keys)
            self.key("Escape")
            self.assertTrue(wait_for(lambda: not self.desk.popup_ids(), 5), "Esc did not close the menu")
        self.wait_rows(2, "the menus changed the list")

        # Ctrl+D clones the selected (new) alarm.
        self.assertTrue(self.desk.activate(self.main))
        self.key("ctrl+d")
        rows = self.wait_rows(3, "Ctrl+D did not add a row")
        self.shot("three-rows")

        # Ctrl+1 (View > "Sort by Alarm") sorts by name; a click on the "Alarm" header, as a
        # second Ctrl+1 would, reverses it; settings.xml keeps it.
        self.key("ctrl+1")
        self.assertTrue(wait_for(lambda: 'sort_column="name"' in self.settings_text(), 5), self.settings_text())
        self.assertIn('sort_descending="false"', self.settings_text())
        x = self.desk.geometry(self.main)[0]
        header_y = rows[0][0] - 8
        self.desk.run(["xdotool", "mousemove", str(x + 40), str(header_y), "click", "1"])
        self.assertTrue(wait_for(lambda: 'sort_descending="true"' in self.settings_text(), 5), self.settings_text())
        self.shot("by-name-descending")

        # Delete on the first row ("Wake up", by name from Z to A): the question, Cancel preset.
        self.assertTrue(self.desk.activate(self.main))
        self.key("Home")
        self.assertTrue(wait_for(lambda: self.selected_index() == 0, 5))
        for answer in ("Return", "Escape"):
            self.key("Delete")
            box = wait_for(lambda: self.window("^%s$" % re.escape(CONFIRM_TITLE)), 10)
            self.assertTrue(box, "Delete did not ask")
            self.assertTrue(wait_for(lambda: self.desk.active_window() == str(int(box)), 5))
            self.shot("confirm-" + answer)
            self.key(answer)
            self.assertTrue(wait_for(lambda: self.window("^%s$" % re.escape(CONFIRM_TITLE)) is None, 5),
                            answer + " did not close the question")
            self.assertEqual(len(self.wait_rows(3, answer + " removed an alarm")), 3)
        self.key("Delete")
        box = wait_for(lambda: self.window("^%s$" % re.escape(CONFIRM_TITLE)), 10)
        self.assertTrue(box and wait_for(lambda: self.desk.active_window() == str(int(box)), 5))
        self.key("alt+r")  # "&Remove"
        self.wait_rows(2, "Remove did not remove the alarm")

        self.assertEqual(self.saved_alarm_names(), ["Tea", "Tea (copy)"])

        # Started again, the list is still sorted by name from Z to A.
        self.start()
        self.wait_rows(2, "the alarms did not come back")
        self.assertIn('sort_column="name"', self.settings_text())
        self.assertIn('sort_descending="true"', self.settings_text())
        self.key("ctrl+d")
        self.wait_rows(3, "Ctrl+D after the restart")
        self.assertEqual(sorted(self.saved_alarm_names()), ["Tea", "Tea (copy)", "Tea (copy) (copy)"])

    def check_first_window(self, scale_env, label):
        audit = os.path.join(self.config, "layout-audit.txt")
        env = dict(scale_env, TOLVANE_LAYOUT_AUDIT=audit)
        names = ["Wake up", "A name much longer than its column, which ends in an ellipsis instead", "Gym"]
        self.start([ALARM.format(name=n, hour=7 + i, minute=30, days=0x2A) for i, n in enumerate(names)],
                   extra_env=env)
        self.wait_rows(3, label + ": rows")
        self.shot("first-window-" + label)
        self.assertEqual(layout_audit_problems(audit, "Tolvane"), [], label)
        x, y, width, height = wait_for_steady(lambda: self.desk.geometry(self.main), 3)
        # Centred on the screen, and clear of the tray panel at the top.
        self.assertLess(abs(x + width / 2 - SCREEN_W / 2), 20, (label, x, width))
        self.assertGreater(y, 24, (label, y))
        self.assertLess(y + height, SCREEN_H - 24, (label, y, height))
        return width, height

    def test_first_window_fits_a_1366x768_screen_centred_and_unclipped_at_scale_1(self):
        width, height = self.check_first_window({}, "scale-1")
        # The client area plus a frame and a panel of 30 pixels each.
        self.assertLessEqual(width, 1366)
        self.assertLessEqual(height + 60, 768)

    def test_nothing_clipped_at_scale_2(self):
        self.check_first_window({"GDK_SCALE": "2"}, "scale-2")

    def test_nothing_clipped_with_larger_text(self):
        self.check_first_window({"GDK_DPI_SCALE": "1.4"}, "dpi-1.4")


if __name__ == "__main__":
    unittest.main(verbosity=2)
