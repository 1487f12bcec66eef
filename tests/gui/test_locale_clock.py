"""The editor's clock face in a 24-hour locale (de_DE, compiled for the test with localedef, its
texts German): four digits 00 to 23 without the AM/PM picture or "Switch", hours that go round
23 <-> 00, a typed 23:59 and stepped times saved as hours 0-23 in alarms.xml, and a layout
without clipped controls at every scale. Beside it the designed 12-hour face without a locale,
which shows that the checks for the marker and "Switch" can fail.

The helpers (starting Tolvane, opening the editor, clicking the face, reading its digits off the
screen) are test_alarm_editor.py's; this face is narrower and has four cells. Nothing here
depends on the words: the editor opens with Ctrl+N or a double click, its title comes from the
German catalog, and the program ends on SIGTERM, which saves as Exit does."""
import os
import re
import shutil
import signal
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(os.path.dirname(HERE)), "tools"))
import test_alarm_editor as editor_test  # noqa: E402
import translations  # noqa: E402
from desktop import Desktop, layout_audit_problems, locale_env, stop, wait_for  # noqa: E402
from test_alarm_editor import CELL_X, EDITOR_TITLE, FACE_H, EditorWindow, alarm_xml, glyph_cell  # noqa: E402

# The 24-hour face (time_page_wx.cpp): the 12-hour one without its marker cell, so it ends 10
# pixels after the minutes' ones cell.
FACE_24_W = CELL_X[3] + 80 + 10
# The border of the push buttons and arrows beside the face (the desktop theme's).
CONTROL_EDGE = (0xCD, 0xC7, 0xC2)


class TwentyFourHourEditor(EditorWindow):
    face_width = FACE_24_W
    cell_x = CELL_X[:4]

    def shown_time(self):
        """(hour 0..23, minute), read off the four cells of the face."""
        digits = {glyph_cell(v): v for v in range(10)}
        cells = self.readable_cells()
        return digits[cells[0]] * 10 + digits[cells[1]], digits[cells[2]] * 10 + digits[cells[3]]

    def button_edges_right_of_the_minutes(self):
        """Control-border pixels in the row under the face, right of the minute arrows: where the
        12-hour face has "Switch", under its marker."""
        left, top = self.face()
        screen = self.shot()
        return sum(1 for y in range(top + FACE_H + 4, top + FACE_H + 44)
                   for x in range(left + CELL_X[3] + 60, left + CELL_X[4] + 120)
                   if screen.pixel(x, y) == CONTROL_EDGE)


def editor_title(language):
    """The editor's title in a language, from its shipped catalog; English without one."""
    path = os.path.join(os.path.dirname(os.path.dirname(HERE)), "po", language + ".po")
    if language == "en" or not os.path.exists(path):
        return EDITOR_TITLE
    for entry in translations.read_po(path):
        if entry["id"] == EDITOR_TITLE and entry["context"] is None and entry["strings"].get(0):
            return entry["strings"][0]
    return EDITOR_TITLE


class LocaleClockFaceTest(unittest.TestCase):
    editor_class = TwentyFourHourEditor
    title = editor_title("de")
    # The editor test's ways of driving the program, without its cases.
    start = editor_test.AlarmEditorTest.start
    activate_main = editor_test.AlarmEditorTest.activate_main
    open_editor_on_row = editor_test.AlarmEditorTest.open_editor_on_row
    keys = editor_test.AlarmEditorTest.keys
    type_text = editor_test.AlarmEditorTest.type_text

    @classmethod
    def setUpClass(cls):
        cls.german = locale_env("de_DE")  # skips when no locale can be made
        cls.desk = Desktop().__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-config-")
        self.data = os.path.join(self.config, "Tolvane")
        self.addCleanup(shutil.rmtree, self.config, True)

    def wait_editor(self, present=True):
        """The editor once it is up in front with its clock face drawn, or once it is gone."""
        result = self.desk.wait_window("^%s$" % re.escape(self.title), present)
        self.assertTrue(result, "editor did not " + ("open" if present else "close"))
        if not present:
            return None
        editor = self.editor_class(self, result[0])

        def drawn():
            editor.rect = editor_test.window_rect(self.desk, editor.wid)
            return self.desk.active_window() == str(int(editor.wid)) and editor.face() is not None
        self.assertTrue(wait_for(drawn, 10), "the editor did not come up in front with its clock face")
        return editor

    def create_alarm(self):
        self.activate_main()
        self.keys("ctrl+n")
        return self.wait_editor()

    def exit_program(self):
        """Ends the program as the session does (SIGTERM saves as Exit does); the saved alarms."""
        self.app.send_signal(signal.SIGTERM)
        self.assertEqual(self.app.wait(20), 0)
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            return re.findall(r"<alarm .*?</alarm>", f.read(), re.S)

    def focused_field_text(self):
        """The focused field's text, copied through the clipboard as a user would."""
        if shutil.which("xclip") is None:
            self.skipTest("xclip is not installed (scripts/setup installs it)")
        self.keys("ctrl+a", "ctrl+c")
        return wait_for(lambda: self.desk.run(["xclip", "-o", "-selection", "clipboard"]), 10)

    def saved_time(self, alarms):
        self.assertEqual(len(alarms), 1)
        hour = int(alarms[0].split('h_start="', 1)[1].split('"', 1)[0])
        minute = int(alarms[0].split('m_start="', 1)[1].split('"', 1)[0])
        return hour, minute

    def test_the_face_shows_the_day_in_24_hours_typed_and_stepped_round_midnight(self):
        self.start(alarms=[alarm_xml("Früh", hour=6, minute=30)], extra_env=self.german)
        editor = self.open_editor_on_row(0)
        self.assertEqual(editor.shown_time(), (6, 30))
        designed = EditorWindow(self, editor.wid)
        self.assertIsNone(designed.face(), "the face is as wide as one with the AM/PM picture")
        self.assertEqual(editor.button_edges_right_of_the_minutes(), 0, "a button stands where \"Switch\" was")

        # The field shows the locale's time. Typed: the face follows, and the hour is saved as the
        # 24-hour clock's.
        self.keys("Tab", "Tab")  # past the name and the description to the time field
        self.assertEqual(self.focused_field_text(), "06:30")
        self.type_text("23:59")
        self.assertEqual(editor.wait_shown_time((23, 59)), (23, 59), "the face did not follow the typing")
        self.keys("Tab")
        editor.press("ok")
        self.wait_editor(present=False)
        self.assertEqual(self.saved_time(self.exit_program()), (23, 59))

        # Stepped: up from 23 goes round to 00 and down from 00 to 23; minutes stop at their ends.
        self.start(extra_env=self.german)
        editor = self.open_editor_on_row(0)
        self.assertEqual(editor.shown_time(), (23, 59))
        editor.click_cell(1)
        self.assertEqual(editor.wait_shown_time((0, 59)), (0, 59))
        editor.click_cell(2, button=3, repeat=6, steps=5)
        editor.click_cell(3, button=3, repeat=9)
        self.assertEqual(editor.wait_shown_time((0, 0)), (0, 0))
        editor.click_cell(0, button=3)
        self.assertEqual(editor.wait_shown_time((23, 0)), (23, 0))
        editor.click_cell(2, repeat=5)
        editor.click_cell(3, repeat=9)
        self.assertEqual(editor.wait_shown_time((23, 59)), (23, 59))
        editor.click_cell(0)
        self.assertEqual(editor.wait_shown_time((0, 59)), (0, 59))
        editor.press("ok")
        self.wait_editor(present=False)
        self.assertEqual(self.saved_time(self.exit_program()), (0, 59))

    def test_without_a_locale_the_face_keeps_its_marker_and_switch(self):
        self.editor_class = EditorWindow
        self.title = EDITOR_TITLE
        self.start(alarms=[alarm_xml("Early", hour=6, minute=30)], extra_env={"LC_ALL": "C.UTF-8"})
        editor = self.open_editor_on_row(0)
        self.assertEqual(editor.shown_time(), (6, 30, "AM"))
        self.keys("Tab", "Tab")  # the time field: the designed form
        self.assertEqual(self.focused_field_text(), "06:30 AM")
        self.assertGreater(TwentyFourHourEditor.button_edges_right_of_the_minutes(editor), 0,
                           "no \"Switch\" under the marker")
        editor.press("cancel")
        self.wait_editor(present=False)

    def test_the_24_hour_page_fits_at_every_scale(self):
        for scale in ({"GDK_SCALE": "1"}, {"GDK_SCALE": "2"}, {"GDK_DPI_SCALE": "1.4"}):
            with self.subTest(scale=scale):
                audit = os.path.join(self.config, "audit-%s.txt" % "-".join(scale.values()))
                self.start(extra_env=dict(self.german, TOLVANE_LAYOUT_AUDIT=audit, **scale))
                self.create_alarm()
                self.assertEqual(layout_audit_problems(audit, self.title), [])
                if os.environ.get("TOLVANE_SHOTS"):
                    self.desk.screenshot(os.path.join(os.environ["TOLVANE_SHOTS"],
                                                      "editor-de_DE-%s.png" % "-".join(scale.values())))
                self.keys("Escape")
                self.wait_editor(present=False)
                stop(self.app)


if __name__ == "__main__":
    unittest.main()
