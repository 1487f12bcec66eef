"""The alarm editor as a user drives it, in the real Tolvane on a private desktop: creating an
alarm by clicking the clock face, previewing its effect on the alarm window, the "Enable Alarm"
question and Cancel. Controls are found on screenshots (the clock face by its frame, buttons by
their borders, check boxes by their tick colour) and driven with xdotool; what was saved is read
back from alarms.xml after File > Exit.

To add a case: start the program with start(alarms=...), open the editor with open_editor_on_row
or create_alarm, and use EditorWindow's helpers; end with exit_program to read alarms.xml."""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (APP_DIR, Desktop, fake_clock_env, forget_fake_clock, layout_audit_problems, output_of,  # noqa: E402
                     stop, wait_for, wait_for_value)

SCREEN_W, SCREEN_H = 1920, 1080
EDITOR_TITLE = "Alarm Effect Editor"

# The clock face's geometry in pixels (time_page_wx.cpp): five 80 x 100 cells in a frame.
FACE_W, FACE_H, FACE_PAD = 450, 120, 10
CELL_X = (10, 90, 194, 274, 360)
FACE_BORDER = (0xC8, 0xC8, 0xC8)
# Desktop theme colours: a ticked check box, and the border of a push button.
TICK_BLUE = (0x35, 0x84, 0xE4)
BUTTON_EDGE = (0xD7, 0xD2, 0xCF)
SELECTION = (0x35, 0x84, 0xE4)  # the selected list row: the theme's selection colour (Adwaita)
# A page's line about a refused or corrected value (alarm_editor_fields_wx.cpp).
MESSAGE_RED = (0xC0, 0x1C, 0x28)

ALARM = ('<alarm version="1" name="{name}" desc="{desc}" type="{type}" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="{active}"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="{display}" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')


def alarm_xml(name, hour=6, minute=0, active=True, image="", display=1, kind="clock", desc=""):
    return ALARM.format(name=name, desc=desc, type=kind, hour=hour, minute=minute,
                        active="true" if active else "false", image=image, display=display)


def is_clock_red(pixel):
    """The built-in clock's rim and bells, also half faded in."""
    r, g, b = pixel
    return r > 150 and g < 120 and b < 110 and r > g + 90


class Screen:
    """One screenshot of the whole desktop as raw RGB."""

    def __init__(self, desk):
        self.raw = subprocess.run(["import", "-window", "root", "-depth", "8", "rgb:-"], env=desk.env,
                                  capture_output=True, check=True).stdout

    def pixel(self, x, y):
        i = (y * SCREEN_W + x) * 3
        return tuple(self.raw[i:i + 3])

    def row(self, y, x0, x1):
        return [self.pixel(x, y) for x in range(max(0, x0), min(SCREEN_W, x1))]


def strip_cells():
    """The twelve cells of data/numbers.png as rows of RGB tuples: 1..9, 0, AM, PM."""
    raw = subprocess.run(["convert", os.path.join(APP_DIR, "data", "numbers.png"), "-depth", "8", "rgb:-"],
                         capture_output=True, check=True).stdout
    cells = []
    for cell in range(12):
        cells.append([raw[((y * 960) + cell * 80) * 3:((y * 960) + cell * 80 + 80) * 3] for y in range(100)])
    return cells


def glyph_cell(value):
    return 9 if value == 0 else value - 1


def window_rect(desk, wid):
    out = desk.run(["xdotool", "getwindowgeometry", "--shell", wid])
    v = dict(line.split("=", 1) for line in out.split() if "=" in line)
    return int(v["X"]), int(v["Y"]), int(v["WIDTH"]), int(v["HEIGHT"])


def click(desk, x, y, button=1, repeat=1, shown=None, then=0):
    """Clicks there `repeat` times. With `shown`, a screen rectangle, each click waits until that
    rectangle changes, so the program has handled one click before the next comes (clicks that
    arrive together are told apart as double clicks only after the fact); `then` more clicks
    follow that are expected to change nothing."""
    if repeat + then < 1:
        return
    desk.move_pointer(x, y)
    for _ in range(repeat):
        before = desk.grab(*shown) if shown else None
        desk.run(["xdotool", "click", str(button)])
        if shown and not desk.wait_for_change(shown, before):
            raise AssertionError("a click at %d, %d changed nothing on the screen" % (x, y))
    for _ in range(then):
        desk.run(["xdotool", "click", str(button)])


class EditorWindow:
    """The open editor dialog, its controls located on a screenshot. The face is the designed
    12-hour one; a subclass gives other face_width and cell_x (the 24-hour face)."""
    face_width = FACE_W
    cell_x = CELL_X

    def __init__(self, test, wid):
        self.test, self.desk, self.wid = test, test.desk, wid
        self.rect = window_rect(self.desk, wid)
        self.buttons = None

    def shot(self):
        return Screen(self.desk)

    def move_to(self, x, y):
        """Moves the dialog, e.g. out of the way of the alarm window's picture in the screen centre."""
        self.desk.run(["xdotool", "windowmove", "--sync", self.wid, str(x), str(y)])
        self.rect = window_rect(self.desk, self.wid)
        self.buttons = None

    def face(self, screen=None):
        """Top-left corner of the clock face, found by the top edge of its frame."""
        screen = screen or self.shot()
        x, y, w, h = self.rect
        for yy in range(y, y + h):
            run_start, run = None, 0
            for xx in range(x, x + w):
                if screen.pixel(xx, yy) == FACE_BORDER:
                    run_start = xx if run == 0 else run_start
                    run += 1
                    if run >= self.face_width - 20:
                        # The straight part of the top edge, between the rounded corners.
                        while xx + 1 < x + w and screen.pixel(xx + 1, yy) == FACE_BORDER:
                            xx += 1
                        return (run_start + xx + 1) // 2 - self.face_width // 2, yy
                else:
                    run = 0
        return None

    def shown_cells(self, screen=None):
        """Which strip cell each of the five images shows (-1: none matches)."""
        screen = screen or self.shot()
        left, top = self.face(screen)
        cells = strip_cells()
        shown = []
        for x0 in self.cell_x:
            rows = [screen.raw[((top + FACE_PAD + y) * SCREEN_W + left + x0) * 3:
                               ((top + FACE_PAD + y) * SCREEN_W + left + x0 + 80) * 3] for y in range(100)]
            shown.append(next((i for i, c in enumerate(cells) if c == rows), -1))
        return shown

    def readable_cells(self):
        """The face's cells once every one shows a digit-strip cell, with the pointer off the face."""
        # The face's tooltip would cover the digits: the pointer leaves the face, and the tip goes.
        left, top = self.face()
        px, py = self.desk.pointer()
        if left <= px < left + self.face_width and top <= py < top + FACE_H + 60:
            self.desk.move_pointer(self.rect[0] + 2, self.rect[1] + self.rect[3] - 2)
        cells = wait_for(lambda: (lambda c: c if -1 not in c else None)(self.shown_cells()), 5) or self.shown_cells()
        self.test.assertNotIn(-1, cells, "the clock face shows something that is not a digit-strip cell")
        return cells

    def shown_time(self):
        """(hour 1..12 as shown, minute, 'AM' or 'PM'), read off the screen."""
        digits = {glyph_cell(v): v for v in range(10)}
        cells = self.readable_cells()
        marker = {10: "AM", 11: "PM"}[cells[4]]
        return digits[cells[0]] * 10 + digits[cells[1]], digits[cells[2]] * 10 + digits[cells[3]], marker

    def wait_shown_time(self, expected):
        """The face's time once it shows `expected` (or what it shows when it never does)."""
        return wait_for_value(self.shown_time, expected, 10)

    def click_cell(self, index, button=1, repeat=1, steps=None):
        """Clicks a part of the face; the first `steps` clicks (all by default) each step it, the
        rest meet its end and change nothing."""
        left, top = self.face()
        steps = repeat if steps is None else min(steps, repeat)
        x, y = left + self.cell_x[index] + 40, top + FACE_PAD + 50
        click(self.desk, x, y, button, steps, shown=(left, top, self.face_width, FACE_H), then=repeat - steps)

    def set_time(self, hour, minute, marker):
        """Clicks the face from whatever it shows to the given 12-hour time."""
        # Each part steps on its own and stops at its ends, so what the face shows before the
        # clicks tells how many each part needs.
        shown_hour, shown_minute, shown_marker = self.shown_time()
        click_hours = 11 if hour > 1 else 0
        self.click_cell(1, button=3, repeat=click_hours, steps=shown_hour - 1)  # down to 1, where it stops
        self.click_cell(1, button=1, repeat=hour - 1)
        self.click_cell(2, button=3, repeat=shown_minute // 10)
        self.click_cell(3, button=3, repeat=shown_minute % 10)
        self.click_cell(2, button=1, repeat=minute // 10)
        self.click_cell(3, button=1, repeat=minute % 10)
        if shown_marker != marker:
            self.click_cell(4)
        self.wait_shown_time((hour, minute, marker))

    def ticked_boxes(self, screen=None):
        """Centres of the ticked check boxes, top to bottom, as (x, y)."""
        screen = screen or self.shot()
        x, y, w, h = self.rect
        seen, boxes = set(), []
        for yy in range(y, y + h):
            for xx in range(x, x + w):
                if (xx, yy) in seen or screen.pixel(xx, yy) != TICK_BLUE:
                    continue
                # The blob of tick colour around this pixel.
                stack, blob = [(xx, yy)], []
                seen.add((xx, yy))
                while stack:
                    px, py = stack.pop()
                    blob.append((px, py))
                    for n in ((px + dx, py + dy) for dx in (-1, 0, 1) for dy in (-1, 0, 1)):
                        if n not in seen and x <= n[0] < x + w and y <= n[1] < y + h and \
                                screen.pixel(*n) == TICK_BLUE:
                            seen.add(n)
                            stack.append(n)
                xs, ys = [p[0] for p in blob], [p[1] for p in blob]
                bw, bh = max(xs) - min(xs) + 1, max(ys) - min(ys) + 1
                # The box's outline (its inside is shaded); text selection and focus rings are
                # wider or thinner.
                if 10 <= bw <= 24 and 10 <= bh <= 24 and len(blob) >= 20:
                    boxes.append(((min(xs) + max(xs)) // 2, (min(ys) + max(ys)) // 2))
        return sorted(boxes, key=lambda b: (b[1], b[0]))

    def weekday_boxes(self):
        """The ticked weekday boxes: the column of ticked boxes right of the clock face."""
        left, _ = self.face()
        return [b for b in self.ticked_boxes() if b[0] > left + self.face_width]

    def bottom_buttons(self):
        """Centres of the push buttons in the bottom row, left to right: Preview, OK, Cancel. Found
        once (waiting for them to be drawn), so a picture on the alarm window may cover some of
        them later."""
        if self.buttons:
            return self.buttons

        def find():
            screen = self.shot()
            x, y, w, h = self.rect
            for yy in range(y + h - 1, y + h - 80, -1):
                edges = [x + i for i, p in enumerate(screen.row(yy, x, x + w)) if p == BUTTON_EDGE]
                if len(edges) == 6:
                    return [((edges[i] + edges[i + 1]) // 2, yy) for i in (0, 2, 4)]
            return None
        self.buttons = wait_for(find, 10)
        if not self.buttons:
            self.test.fail("the editor's bottom buttons were not found")
        return self.buttons

    def press(self, name):
        index = {"preview": 0, "ok": 1, "cancel": 2}[name]
        bx, by = self.bottom_buttons()[index]
        click(self.desk, bx, by)

    def type_name(self, text):
        # The name edit has the focus, its text selected, when the editor opens.
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        self.desk.run(["xdotool", "type", "--delay", "20", text])


class AlarmEditorTest(unittest.TestCase):
    editor_class = EditorWindow  # what wait_editor gives

    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop().__enter__()
        cls.image_dir = tempfile.mkdtemp(prefix="tolvane-editor-images-")
        # A solid picture for previews, in a colour nothing else on the desktop has.
        cls.image = os.path.join(cls.image_dir, "sunrise.png")
        subprocess.run(["convert", "-size", "160x120", "xc:#C82878", cls.image], check=True)

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)
        shutil.rmtree(cls.image_dir, ignore_errors=True)

    def setUp(self):
        self.config = tempfile.mkdtemp(prefix="tolvane-config-")
        self.data = os.path.join(self.config, "Tolvane")
        self.addCleanup(shutil.rmtree, self.config, True)

    # -- the program ---------------------------------------------------------------------------

    def start(self, alarms=(), extra_env=None):
        # The pointer rests in a corner, so no tooltip left from an earlier case covers the face.
        self.desk.move_pointer(SCREEN_W - 1, SCREEN_H - 1)
        if alarms:
            os.makedirs(self.data, exist_ok=True)
            with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
                f.write("<alarms>" + "".join(alarms) + "</alarms>")
        self.app = self.desk.start_tolvane(self.config, extra_env=extra_env)
        self.addCleanup(stop, self.app)
        # The tray icon is a small window of the program's name too: only a large one is the main window.
        def main_window():
            ids = self.desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Tolvane$"]).split()
            return [i for i in ids if window_rect(self.desk, i)[2] >= 100]

        ids = wait_for(main_window, 20)
        self.assertTrue(ids, "the main window did not appear: " + output_of(self.app))
        self.main = ids[0]

    def activate_main(self):
        self.assertTrue(self.desk.activate(self.main), "the main window did not come to the front")

    def file_menu_command(self, key):
        """Opens the File menu of the main window and chooses the entry with that underlined key."""
        self.activate_main()
        self.desk.run(["xdotool", "key", "alt+f"])
        self.assertTrue(wait_for(self.desk.popup_ids, 5), "the File menu did not open")
        self.desk.run(["xdotool", "key", key])

    def wait_editor(self, present=True):
        result = self.desk.wait_window(EDITOR_TITLE, present)
        self.assertTrue(result, "editor did not " + ("open" if present else "close"))
        if not present:
            return None
        editor = self.editor_class(self, result[0])

        # Ready for input once it is in front and its first page, the clock face, is drawn; the
        # window manager may still move it after it shows, so its place is read anew.
        def drawn():
            editor.rect = window_rect(self.desk, editor.wid)
            return self.desk.active_window() == str(int(editor.wid)) and editor.face() is not None
        self.assertTrue(wait_for(drawn, 10), "the editor did not come up in front with its clock face")
        return editor

    def create_alarm(self):
        self.file_menu_command("c")
        return self.wait_editor()

    def list_rows(self):
        """The main list's rows top to bottom, each 'even', 'odd' or 'selected', by colour."""
        screen = Screen(self.desk)
        x, y, w, h = window_rect(self.desk, self.main)
        kinds = {(0xEB, 0xEB, 0xEB): "even", (0xFA, 0xFA, 0xFA): "odd", SELECTION: "selected"}
        rows, last, gap = [], None, 0
        for yy in range(y, y + h):
            kind = kinds.get(screen.pixel(x + 28, yy))  # between the icon and the name
            if not kind:
                gap += 1
                continue
            # The focused row's dotted frame crosses the column for a pixel: still the same row.
            if kind != last or gap > 2:
                rows.append(kind)
            last, gap = kind, 0
        return rows

    def open_editor_on_row(self, index):
        """Double-clicks the list row with that index (rows found by their colours)."""
        x, y, w, h = window_rect(self.desk, self.main)
        kinds = {(0xEB, 0xEB, 0xEB), (0xFA, 0xFA, 0xFA), SELECTION}

        def row_starts():
            screen = Screen(self.desk)
            starts, last = [], None
            for yy in range(y, y + h):
                p = screen.pixel(x + 28, yy)
                if p in kinds and p != last:
                    starts.append(yy)
                last = p if p in kinds else None
            return starts
        starts = wait_for(lambda: (lambda found: found if len(found) > index else None)(row_starts()), 10) or []
        self.assertGreater(len(starts), index, "list row not found")
        self.activate_main()
        self.desk.move_pointer(x + 60, starts[index] + 8)
        self.desk.run(["xdotool", "click", "--repeat", "2", "--delay", "80", "1"])  # a double click
        return self.wait_editor()

    def exit_program(self):
        self.file_menu_command("x")
        self.desk.confirm_exit()
        self.assertEqual(self.app.wait(20), 0)
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            return re.findall(r"<alarm .*?</alarm>", f.read(), re.S)

    def colour_at_screen_centre(self):
        return Screen(self.desk).pixel(SCREEN_W // 2, SCREEN_H // 2)

    # -- cases -----------------------------------------------------------------------------------

    def test_create_alarm_by_clicking_the_clock_face(self):
        self.start(alarms=[alarm_xml("First"), alarm_xml("Second")])
        editor = self.create_alarm()
        editor.type_name("Tea time")
        editor.set_time(7, 45, "PM")
        self.assertEqual(editor.shown_time(), (7, 45, "PM"))
        days = editor.weekday_boxes()
        self.assertEqual(len(days), 7, "a new alarm has every weekday ticked")
        click(self.desk, *days[6])  # Sunday first, so Saturday's place does not move
        click(self.desk, *days[5])
        self.assertEqual(wait_for_value(lambda: len(editor.weekday_boxes()), 5, 10), 5)
        editor.press("ok")
        self.wait_editor(present=False)

        # The list is sorted by next ring, so where the new row stands depends on the hour.
        rows = wait_for_value(lambda: sorted(self.list_rows()), ["even", "odd", "selected"], 10)
        self.assertEqual(rows, ["even", "odd", "selected"], "the new row is listed and selected")
        alarms = self.exit_program()
        self.assertEqual(len(alarms), 3)
        saved = alarms[2]
        self.assertIn('name="Tea time"', saved)
        self.assertIn('h_start="19"', saved)
        self.assertIn('m_start="45"', saved)
        self.assertIn('days="62"', saved)  # Monday to Friday
        self.assertIn('active="true"', saved)

    def test_preview_shows_the_effect_until_the_alarm_window_is_clicked(self):
        self.start(alarms=[alarm_xml("Sunrise", image=self.image, display=60)])
        editor = self.open_editor_on_row(0)
        # Top left, so the picture in the screen centre leaves the preview button free.
        editor.move_to(0, 0)
        editor.bottom_buttons()
        before = self.colour_at_screen_centre()
        self.assertNotEqual(before, (0xC8, 0x28, 0x78))
        editor.press("preview")
        shown = wait_for(lambda: self.colour_at_screen_centre() == (0xC8, 0x28, 0x78), 5)
        self.assertTrue(shown, "the preview did not show the image on the alarm window")

        # A click on the alarm window ends the preview; the button reads "Preview" again and a
        # second press previews again.
        click(self.desk, SCREEN_W // 2, SCREEN_H // 2)
        gone = wait_for(lambda: self.colour_at_screen_centre() != (0xC8, 0x28, 0x78), 5)
        self.assertTrue(gone, "a click on the alarm window did not end the preview")
        editor.press("preview")
        self.assertTrue(wait_for(lambda: self.colour_at_screen_centre() == (0xC8, 0x28, 0x78), 5))
        editor.press("preview")  # "Stop Alarm Effect"
        self.assertTrue(wait_for(lambda: self.colour_at_screen_centre() != (0xC8, 0x28, 0x78), 5))
        editor.press("cancel")
        self.wait_editor(present=False)

    def test_ok_on_a_disabled_alarm_asks_to_enable_it_and_cancel_discards_edits(self):
        self.start(alarms=[alarm_xml("Sleeper", hour=6, minute=30, active=False)])
        # Cancel: every edit is lost, and nothing is asked.
        editor = self.open_editor_on_row(0)
        editor.type_name("Renamed")
        editor.click_cell(3, repeat=3)
        self.assertEqual(editor.wait_shown_time((6, 33, "AM")), (6, 33, "AM"))
        editor.press("cancel")
        self.wait_editor(present=False)

        # OK without touching "Alarm Enabled": the question; Yes saves it enabled.
        editor = self.open_editor_on_row(0)
        self.assertEqual(editor.shown_time(), (6, 30, "AM"))
        editor.press("ok")
        question = wait_for(lambda: self.desk.run(["xdotool", "search", "--onlyvisible", "--name",
                                                   "^Enable Alarm$"]).split(), 10)
        self.assertTrue(question, "OK on a disabled alarm did not ask to enable it")
        self.desk.run(["xdotool", "windowactivate", "--sync", question[0]])
        self.desk.run(["xdotool", "key", "alt+y"])
        self.wait_editor(present=False)

        alarms = self.exit_program()
        self.assertEqual(len(alarms), 1)
        self.assertIn('name="Sleeper"', alarms[0])
        self.assertIn('m_start="30"', alarms[0])
        self.assertIn('active="true"', alarms[0])

    def test_ok_without_a_day_offers_once_and_a_nameless_alarm_is_called_alarm(self):
        self.start()
        editor = self.create_alarm()
        # A new alarm's description is empty: "Description..." is only the edit's placeholder.
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+a", "BackSpace"])  # the name, too
        for box in reversed(editor.weekday_boxes()):  # from the bottom, so the others stay put
            click(self.desk, *box)
        self.assertEqual(wait_for_value(lambda: len(editor.weekday_boxes()), 0, 10), 0)
        editor.press("ok")
        question = self.wait_window("No Day Chosen")
        self.assertTrue(question, "OK with no weekday did not offer a once alarm")
        # No keeps the editor open to pick days; asked again, Yes makes it a once alarm.
        self.desk.run(["xdotool", "windowactivate", "--sync", question[0]])
        self.desk.run(["xdotool", "key", "alt+n"])
        self.assertTrue(self.wait_window("No Day Chosen", present=False))
        self.assertTrue(self.desk.wait_window(EDITOR_TITLE, True), "No closed the editor")
        editor.press("ok")
        question = self.wait_window("No Day Chosen")
        self.assertTrue(question)
        self.desk.run(["xdotool", "windowactivate", "--sync", question[0]])
        self.desk.run(["xdotool", "key", "alt+y"])
        self.wait_editor(present=False)

        alarms = self.exit_program()
        self.assertEqual(len(alarms), 1)
        self.assertIn('name="Alarm"', alarms[0])
        self.assertIn('desc=""', alarms[0])
        self.assertIn('once="true"', alarms[0])
        self.assertIn('active="true"', alarms[0])
        # The day it rings next, for older programs: one weekday bit.
        days = int(re.search(r' days="(\d+)"', alarms[0]).group(1))
        self.assertIn(days, (2, 4, 8, 16, 32, 64, 128))

    # -- visual and audio pages ------------------------------------------------------------------

    def wait_window(self, title, present=True, timeout=10):
        """Ids of the visible windows with exactly that title (waits for them to come or go)."""
        return self.desk.wait_window("^" + re.escape(title) + "$", present, timeout)

    def turn_page(self, editor, key):
        """ctrl+Next or ctrl+Prior on the editor's tabs; waits until the editor shows the change."""
        before = self.desk.grab(*editor.rect)
        self.desk.run(["xdotool", "key", "--clearmodifiers", key])
        self.assertTrue(self.desk.wait_for_change(editor.rect, before), key + " did not turn the editor's page")

    def next_tab(self, editor):
        self.turn_page(editor, "ctrl+Next")

    def back_to_time_page(self, editor):
        self.turn_page(editor, "ctrl+Prior")
        self.assertTrue(wait_for(lambda: editor.face() is not None, 10), "the clock face did not come back")

    def pick_file(self, title, path):
        """Types a path into the open-file picker with that title and confirms it."""
        picker = self.wait_window(title)
        self.assertTrue(picker, "the file picker '%s' did not open" % title)
        self.assertTrue(self.desk.activate(picker[0]), "the file picker did not come to the front")
        rect = window_rect(self.desk, picker[0])
        before = self.desk.grab(*rect)
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+l"])
        self.assertTrue(self.desk.wait_for_change(rect, before), "ctrl+L did not open the picker's location field")
        self.desk.run(["xdotool", "type", "--delay", "10", path])
        self.desk.run(["xdotool", "key", "Return"])
        self.assertTrue(self.wait_window(title, present=False), "the file picker did not close")

    def editor_colours(self, editor):
        x, y, w, h = editor.rect
        screen = Screen(self.desk)
        return {screen.pixel(xx, yy) for yy in range(y, y + h, 2) for xx in range(x, x + w, 2)}

    def blue_bars(self, editor):
        """The rows of the editor with a long run of the theme's blue: the current tab's mark, a
        focused edit's frame, a slider's filled part."""
        x, y, w, h = editor.rect
        screen = Screen(self.desk)
        bars = set()
        for yy in range(y, y + h):
            run = 0
            for p in screen.row(yy, x, x + w):
                run = run + 1 if p == TICK_BLUE else 0
                if run >= 40:
                    bars.add(yy)
                    break
        return bars

    def editor_shows(self, editor, colour):
        """Whether the editor shows that colour, waiting for it to be drawn."""
        return wait_for(lambda: colour in self.editor_colours(editor), 10)

    def test_choosing_image_mask_and_sound_saves_them(self):
        # A photo of a common camera-export size, in a colour nothing else on the desktop has, and
        # half a minute of sound.
        photo = os.path.join(self.config, "holiday photo.png")
        subprocess.run(["convert", "-size", "1024x768", "xc:#2878C8", photo], check=True)
        sound = os.path.join(self.config, "chime.wav")
        subprocess.run(["sox", "-q", "-n", "-r", "8000", "-c", "1", sound, "synth", "30", "sine", "660", "vol",
                        "0.1"], check=True)
        self.start()
        editor = self.create_alarm()

        self.next_tab(editor)  # " Visual Settings ": a new alarm has the built-in picture
        self.assertNotIn((0x28, 0x78, 0xC8), self.editor_colours(editor))
        self.desk.run(["xdotool", "key", "--clearmodifiers", "alt+s"])  # "&Select Image..."
        self.pick_file("Select an Image...", photo)
        self.assertTrue(self.editor_shows(editor, (0x28, 0x78, 0xC8)), "the image preview does not show the photo")
        # From "&Select Image..." the next stops are "B&uilt-in" and the mask choice; a new alarm
        # has the first mask, three entries further down is "Heart". The choice and the preview
        # show each step.
        self.desk.run(["xdotool", "key", "Tab", "Tab"])
        for _ in range(3):
            before = self.desk.grab(*editor.rect)
            self.desk.run(["xdotool", "key", "Down"])
            self.assertTrue(self.desk.wait_for_change(editor.rect, before), "Down did not change the mask")

        self.next_tab(editor)  # " Audio Settings "
        without_media = self.blue_bars(editor)
        self.desk.run(["xdotool", "key", "--clearmodifiers", "alt+s"])  # "&Select Media"
        self.pick_file("Select an Audio File...", sound)
        # Loading ends either with the playback duration filled in, a bar in the theme's blue
        # that was not there before, or with "Unable to Load".
        wait_for(lambda: self.wait_window("Unable to Load", timeout=0) or (
            not self.wait_window(" Loading Media...", timeout=0) and self.blue_bars(editor) - without_media), 20)
        self.assertTrue(self.wait_window(" Loading Media...", present=False), "the loading window stayed open")
        self.assertFalse(self.wait_window("Unable to Load", timeout=0), "the sound file was refused")

        editor.press("ok")
        self.wait_editor(present=False)
        alarms = self.exit_program()
        self.assertEqual(len(alarms), 1)
        saved = alarms[0]
        self.assertIn('image="%s"' % photo, saved)
        self.assertIn('mask="Heart"', saved)
        self.assertIn('media="%s"' % sound, saved)
        self.assertRegex(saved, r'<audio [^>]*start="0"')
        self.assertRegex(saved, r'<audio [^>]*duration="10"')

    def test_a_new_alarm_left_as_it_is_shows_the_built_in_clock_and_is_heard(self):
        # Create Alarm proposes the next full hour; the faked wall clock stands 25 s before it.
        start = datetime.datetime(2026, 12, 16, 7, 59, 35)
        trace = os.path.join(self.config, "audio-trace.txt")
        env = fake_clock_env(start)
        env["VEMO_AUDIO_TRACE"] = trace
        self.start(extra_env=env)
        self.addCleanup(forget_fake_clock, self.app)
        editor = self.create_alarm()
        editor.press("ok")
        self.wait_editor(present=False)

        def clock_red():
            screen = Screen(self.desk)
            return sum(1 for y in range(SCREEN_H // 2 - 250, SCREEN_H // 2 + 250, 4)
                       for x in range(SCREEN_W // 2 - 250, SCREEN_W // 2 + 250, 4)
                       if is_clock_red(screen.pixel(x, y)))
        self.assertTrue(wait_for(lambda: clock_red() > 300, 40, interval=0.3), "the built-in picture did not show")

        def heard():
            try:
                with open(trace) as f:
                    return "audible " in f.read()
            except FileNotFoundError:
                return False
        self.assertTrue(wait_for(heard, 10), "the sink received only silence")
        alarms = self.exit_program()
        self.assertIn('image="data/alarm_picture.png"', alarms[0])
        self.assertIn('media="data/alarm_sound.wav"', alarms[0])

    def test_a_deleted_image_is_reported_once_per_opening_of_the_editor(self):
        gone = os.path.join(self.config, "deleted.png")
        self.start(alarms=[alarm_xml("Forgotten", image=gone)])
        for opening in range(2):
            editor = self.open_editor_on_row(0)
            self.next_tab(editor)
            warning = self.wait_window("Missing Image")
            self.assertTrue(warning, "opening %d: the visual tab did not report the missing image" % opening)
            self.desk.run(["xdotool", "windowactivate", "--sync", warning[0]])
            self.desk.run(["xdotool", "key", "Return"])
            self.assertTrue(self.wait_window("Missing Image", present=False))
            # Away and back again: no second warning while the editor stays open.
            self.assertTrue(self.desk.activate(editor.wid), "the editor did not come to the front")
            self.back_to_time_page(editor)
            self.next_tab(editor)
            # The warning would come up modally while the page turns, and then hold back the
            # editor's next key: once ctrl+Prior has turned back to the clock face, it did not come.
            self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+Prior"])
            wait_for(lambda: self.desk.window_ids("^Missing Image$") or editor.face() is not None, 10)
            self.assertFalse(self.desk.window_ids("^Missing Image$"), "the warning came again")
            self.assertIsNotNone(editor.face(), "the editor did not turn back to the clock face")
            editor.press("cancel")
            self.wait_editor(present=False)
        alarms = self.exit_program()
        self.assertIn('image="%s"' % gone, alarms[0], "the missing path is kept")


    # -- typing into the editor, by keyboard alone ------------------------------------------------

    def keys(self, *names):
        self.desk.run(["xdotool", "key", "--clearmodifiers"] + list(names))

    def type_text(self, text):
        """Replaces the focused field's text with `text`, as a user selecting all and typing."""
        self.keys("ctrl+a")
        self.desk.run(["xdotool", "type", "--delay", "20", text])

    def test_time_and_display_time_typed_and_saved_by_keyboard_alone(self):
        self.start()
        editor = self.create_alarm()
        editor.type_name("Typed")
        self.keys("Tab", "Tab")  # past the description to the time field
        self.type_text("7:45 pm")
        self.assertEqual(editor.wait_shown_time((7, 45, "PM")), (7, 45, "PM"), "the face did not follow the typing")
        # A time that is no time is refused with a line on the page, and the field and face keep 19:45.
        self.type_text("25:99")
        self.assertFalse(self.editor_shows_message(editor, timeout=1), "a line came before the field was left")
        self.keys("Tab")
        self.assertTrue(self.editor_shows_message(editor), "the refused time was not reported on the page")
        self.assertEqual(editor.wait_shown_time((7, 45, "PM")), (7, 45, "PM"))

        self.next_tab(editor)  # " Visual Settings ", the picture's field first
        self.keys(*["Tab"] * 6)  # Select Image, Built-in, the mask, Fade In, its arrows, Display Time
        self.type_text("500")
        self.keys("Tab")
        self.assertTrue(self.editor_shows_message(editor), "500 s was not reported as beyond the range")
        self.keys("shift+Tab")
        self.type_text("60")
        self.keys("Return")  # Enter in a number field is OK
        self.wait_editor(present=False)

        alarms = self.exit_program()
        self.assertEqual(len(alarms), 1)
        self.assertIn('name="Typed"', alarms[0])
        self.assertIn('h_start="19"', alarms[0])
        self.assertIn('m_start="45"', alarms[0])
        self.assertRegex(alarms[0], r'<visual [^>]*display="60"')

    def test_ctrl_page_keys_on_focused_values_turn_tabs_and_change_nothing(self):
        self.start(alarms=[alarm_xml("Steady", hour=6, minute=30, display=5)])
        editor = self.open_editor_on_row(0)
        self.keys("Tab", "Tab")  # the time field
        self.next_tab(editor)
        self.back_to_time_page(editor)
        self.keys("Tab", "Tab", "Tab", "Tab")  # past the time field and the clock face onto the hour arrows
        self.next_tab(editor)
        self.keys(*["Tab"] * 6)  # Display Time
        self.next_tab(editor)
        self.turn_page(editor, "ctrl+Prior")
        self.keys(*["Tab"] * 6)
        self.keys("Tab")  # Display Time's arrows
        self.turn_page(editor, "ctrl+Prior")
        self.assertTrue(wait_for(lambda: editor.face() is not None, 10), "the clock face did not come back")
        self.assertEqual(editor.shown_time(), (6, 30, "AM"))
        editor.press("ok")
        self.wait_editor(present=False)
        alarms = self.exit_program()
        self.assertIn('h_start="6"', alarms[0])
        self.assertIn('m_start="30"', alarms[0])
        self.assertRegex(alarms[0], r'<visual [^>]*display="5"')

    def test_typed_picture_path_is_checked_and_the_preview_follows(self):
        photo = os.path.join(self.config, "Typed Photo.PNG")
        subprocess.run(["convert", "-size", "320x240", "xc:#2878C8", photo], check=True)
        self.start()
        editor = self.create_alarm()
        self.next_tab(editor)  # the focus lands in the picture's field
        self.type_text(os.path.join(self.config, "no such picture.png"))
        self.keys("Return")
        self.assertTrue(self.editor_shows_message(editor), "a missing picture was not reported on the page")
        self.assertNotIn((0x28, 0x78, 0xC8), self.editor_colours(editor))
        self.type_text(photo)
        self.keys("Return")
        self.assertTrue(self.editor_shows(editor, (0x28, 0x78, 0xC8)), "the preview did not show the typed picture")
        self.assertTrue(wait_for(lambda: not self.editor_shows_message(editor, timeout=0), 10),
                        "the line about the missing picture stayed")
        editor.press("ok")
        self.wait_editor(present=False)
        alarms = self.exit_program()
        self.assertIn('image="%s"' % photo, alarms[0])

    def editor_shows_message(self, editor, timeout=10):
        """Whether a page shows its line in the error colour."""
        return wait_for(lambda: self.message_pixels(editor) >= 20, timeout)

    def message_pixels(self, editor):
        """Pixels of the line's red (its text is smoothed, so near it) on the editor."""
        x, y, w, h = editor.rect
        screen = Screen(self.desk)
        return sum(1 for yy in range(y, y + h) for xx in range(x, x + w)
                   if all(abs(a - b) <= 24 for a, b in zip(screen.pixel(xx, yy), MESSAGE_RED)))

    def test_every_page_fits_at_every_scale(self):
        for scale in ({"GDK_SCALE": "1"}, {"GDK_SCALE": "2"}, {"GDK_DPI_SCALE": "1.4"}):
            with self.subTest(scale=scale):
                audit = os.path.join(self.config, "audit-%s.txt" % "-".join(scale.values()))
                self.start(extra_env=dict(scale, TOLVANE_LAYOUT_AUDIT=audit))
                editor = self.create_alarm()
                for page in range(3):
                    self.assertEqual(layout_audit_problems(audit, EDITOR_TITLE), [], "page %d" % page)
                    if os.environ.get("TOLVANE_SHOTS"):
                        self.desk.screenshot(os.path.join(os.environ["TOLVANE_SHOTS"], "editor-%s-%d.png" % (
                            "-".join(scale.values()), page)))
                    if page < 2:
                        size = os.path.getsize(audit)
                        self.next_tab(editor)
                        # Each page is audited once shown.
                        self.assertTrue(wait_for(lambda: os.path.getsize(audit) > size, 10))
                self.keys("Escape")  # Cancel
                self.wait_editor(present=False)
                stop(self.app)


if __name__ == "__main__":
    unittest.main()
