"""Tolvane in the user's language, as a user meets it, with locales the test makes itself
(localedef into a folder of its own, LOCPATH): under German, and Japanese once its catalog is
shipped, the windows carry the catalog's titles, the translated menus answer their own Alt keys
(File > Create Alarm opens the editor, View > Alarm History the history, Help > About the About
box), and the main window, every page of the editor, the history, Preferences and About fit: the
layout audit finds nothing clipped and no control past its window, at GDK_SCALE 1 and 2 and with
text 40% larger. Under Hebrew, for which no catalog is shipped, the windows are mirrored while
the clock face still reads left to right. alarms.xml and settings.xml are written the same under
German as under C. Screenshots go to $TOLVANE_SHOTS when set."""
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(ROOT, "tools"))
from desktop import TolvaneDesktopTest, layout_audit_problems, output_of, stop, wait_for  # noqa: E402
import translations  # noqa: E402

# The languages the test walks through, with the locale it makes for each.
LOCALES = {"de": "de_DE", "ja": "ja_JP"}

ALARM = ('<alarm version="1" name="{name}" desc="{desc}" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="{days}" active="{active}"><effect>'
         '<visual version="1" image="" mask="Soft Circle" fade_in="1" display="2" fade_out="1"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
ALARMS = ('<alarms>' + ALARM.format(name="Aufstehen", desc="Arbeit", hour=6, minute=30, days=0x3E, active="true")
          + ALARM.format(name="Wochenende", desc="", hour=9, minute=5, days=0xC0, active="false") + '</alarms>')
# Placed and sized as a user left them, so that nothing in the files depends on the fonts.
SETTINGS = ('<config><window><position x="200" y="120"/><size x="760" y="520" maximized="false"/></window>'
            '<history><position x="1000" y="160"/><size x="420" y="420" maximized="false"/></history>'
            '<options build_number="0" check_updates="false" snooze_minutes="10" wake_for_alarms="false" '
            'ring_limit_minutes="10" warn_on_exit="{warn}"/>'
            '<alarm_list sort_column="name" sort_descending="false" column_widths="200,70,140,170,110"/></config>')
SCALES = (("scale-1", {"GDK_SCALE": "1"}), ("scale-2", {"GDK_SCALE": "2"}), ("dpi-1.4", {"GDK_DPI_SCALE": "1.4"}))


def catalog(language):
    """English -> the language's text, from the shipped catalog."""
    entries = translations.read_po(os.path.join(ROOT, "po", language + ".po"))
    return {entry["id"]: entry["strings"].get(0, "") for entry in entries if entry["context"] is None}


def key_of(label):
    """The key that reaches a menu or item: the letter after its "&", as xdotool names it."""
    at = label.index("&")
    letter = label[at + 1].lower()
    return letter if letter.isascii() else {"ü": "udiaeresis", "ö": "odiaeresis", "ä": "adiaeresis"}[letter]


def shipped_languages():
    return [language for language in translations.languages() if language in LOCALES]


class Translations(TolvaneDesktopTest):
    @classmethod
    def setUpClass(cls):
        super().setUpClass()
        # The machine ships only the C locale: the test makes the ones it needs.
        cls.locales = tempfile.mkdtemp(prefix="tolvane-locales-")
        for name in [LOCALES[language] for language in shipped_languages()] + ["he_IL"]:
            subprocess.run(["localedef", "-i", name, "-f", "UTF-8", os.path.join(cls.locales, name + ".UTF-8")],
                           check=True, capture_output=True)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.locales, ignore_errors=True)
        super().tearDownClass()

    def setUp(self):
        super().setUp()
        self.write_fixture(warn_on_exit=True)

    def write_fixture(self, warn_on_exit):
        for name in ("alarms.xml", "settings.xml", "history.xml"):
            path = os.path.join(self.data, name)
            if os.path.exists(path):
                os.remove(path)
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write(ALARMS)
        with open(os.path.join(self.data, "settings.xml"), "w", encoding="utf-8") as f:
            f.write(SETTINGS.format(warn="true" if warn_on_exit else "false"))

    def start(self, locale, extra_env=None):
        # GTK gives Chinese, Japanese and Korean locales the XIM input method by default, which
        # without an input method server (this desktop has none; a Japanese desktop runs one)
        # swallows shortcuts like Ctrl+,: the plain one stands in for the user's.
        env = {"LANG": locale, "LOCPATH": self.locales, "LANGUAGE": "", "LC_ALL": "", "LC_MESSAGES": "",
               "GTK_IM_MODULE": "gtk-im-context-simple"}
        env.update(extra_env or {})
        self.app = self.desk.start_tolvane(self.config, extra_env=env)
        # The tray's XEmbed icon is a window of the same title, a small one.
        main = wait_for(lambda: [w for w in self.desk.window_ids("^Tolvane$") if self.desk.geometry(w)[2] > 200], 20)
        self.assertTrue(main, "the main window did not show: " + output_of(self.app))
        self.main = main[0]
        self.assertTrue(self.desk.activate(self.main))
        return self.app

    def keys(self, *keys):
        self.desk.run(["xdotool", "key"] + list(keys))

    def keys_to_main(self, *keys):
        self.assertTrue(self.desk.activate(self.main))
        self.keys(*keys)

    def shot(self, name):
        folder = os.environ.get("TOLVANE_SHOTS")
        if folder:
            os.makedirs(folder, exist_ok=True)
            self.desk.screenshot(os.path.join(folder, name + ".png"))

    def open_by_menu(self, menu, item, title):
        """Opens a window through the menu bar by the translated menus' keys; gives its id."""
        self.keys_to_main("alt+" + key_of(menu))
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "Alt+%s did not open %r" % (key_of(menu), menu))
        self.keys(key_of(item) if item is not None else "Return")
        window = self.desk.wait_window("^%s$" % title)
        self.assertTrue(window, "%s > %s did not open %r" % (menu, item, title))
        return window[0]

    def close(self, window, title):
        self.assertTrue(self.desk.activate(window))
        self.keys("Escape")
        self.assertTrue(self.desk.wait_window("^%s$" % title, present=False), "Esc did not close %r" % title)

    # ---- the tests ----

    def test_every_window_is_in_the_language_and_fits_at_every_scale(self):
        languages = shipped_languages()
        self.assertIn("de", languages, "German is shipped (po/LINGUAS)")
        for language in languages:
            text = catalog(language)
            for label, scale in SCALES:
                with self.subTest(language=language, scale=label):
                    self.write_fixture(warn_on_exit=True)
                    audit = os.path.join(self.config, "audit-%s-%s.txt" % (language, label))
                    app = self.start(LOCALES[language] + ".UTF-8", dict(scale, TOLVANE_LAYOUT_AUDIT=audit))
                    try:
                        self.check_windows(text, audit, "%s-%s" % (language, label))
                        self.keys_to_main("ctrl+q")
                        box = self.desk.wait_window("^%s$" % text["Exit Tolvane"])
                        self.assertTrue(box, "Exit did not warn in the language (%r)" % text["Exit Tolvane"])
                        self.assertEqual(layout_audit_problems(audit, text["Exit Tolvane"]), [])
                        self.shot("%s-%s-exit" % (language, label))
                        self.assertTrue(self.desk.activate(box[0]))
                        self.keys("Return")  # its preset button, Exit
                        self.assertEqual(app.wait(20), 0, output_of(app))
                    finally:
                        # One Tolvane at a time: a failed step must not leave this one to the next.
                        stop(app)

    def check_windows(self, text, audit, label):
        self.assertEqual(layout_audit_problems(audit, "Tolvane"), [])
        self.shot(label + "-main")

        editor_title = text["Alarm Effect Editor"]
        editor = self.open_by_menu(text["&File"], text["&Create Alarm"], editor_title)
        for page in range(3):
            self.assertEqual(layout_audit_problems(audit, editor_title), [], "page %d" % page)
            self.shot("%s-editor-%d" % (label, page))
            if page < 2:
                size = os.path.getsize(audit)
                self.assertTrue(self.desk.activate(editor))
                self.keys("ctrl+Next")
                self.assertTrue(wait_for(lambda: os.path.getsize(audit) > size, 10), "page %d not shown" % page)
        self.close(editor, editor_title)

        # The View menu's first item, the history's check item, is chosen with Enter.
        history_title = text["Alarm History"]
        self.open_by_menu(text["&View"], None, history_title)
        self.assertEqual(layout_audit_problems(audit, history_title), [])
        self.shot(label + "-history")

        self.keys_to_main("ctrl+comma")
        preferences = self.desk.wait_window("^%s$" % text["Preferences"])
        self.assertTrue(preferences, "Ctrl+, did not open %r" % text["Preferences"])
        self.assertEqual(layout_audit_problems(audit, text["Preferences"]), [])
        self.shot(label + "-preferences")
        self.close(preferences[0], text["Preferences"])

        about = self.open_by_menu(text["&Help"], text["&About"], text["About Tolvane"])
        self.assertEqual(layout_audit_problems(audit, text["About Tolvane"]), [])
        self.shot(label + "-about")
        self.close(about, text["About Tolvane"])

    def test_hebrew_mirrors_the_windows_and_the_clock_face_reads_left_to_right(self):
        # One alarm at 10:00, whose narrow "1" shows where the face begins.
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>%s</alarms>" % ALARM.format(name="Ten", desc="", hour=10, minute=0, days=0x3E,
                                                        active="true"))
        audit = os.path.join(self.config, "audit-he.txt")
        app = self.start("he_IL.UTF-8", {"TOLVANE_LAYOUT_AUDIT": audit})
        try:
            self.assertEqual(layout_audit_problems(audit, "Tolvane"), [])
            x, _, width, _ = self.desk.geometry(self.main)
            # No Hebrew catalog: the texts are English, and the menu bar starts at the right.
            self.keys_to_main("alt+f")
            popups = wait_for(self.desk.popup_ids, 10)
            self.assertTrue(popups, "Alt+F did not open the File menu")
            menu_x, _, menu_width, _ = self.desk.geometry(popups[0])
            self.assertGreater(menu_x + menu_width / 2, x + width / 2, "the File menu did not open at the right")
            self.shot("he-file-menu")
            self.keys("Escape")
            self.assertTrue(wait_for(lambda: not self.desk.popup_ids(), 10))
            self.keys_to_main("Home", "Return")  # the one alarm, in the editor
            editor = self.desk.wait_window("^Alarm Effect Editor$")
            self.assertTrue(editor, "Enter did not open the alarm in the editor")
            self.assertEqual(layout_audit_problems(audit, "Alarm Effect Editor"), [])
            self.desk.move_pointer(4, 1076)  # no tooltip over the face
            self.shot("he-editor")
            digits = self.face_digits(editor[0])
            self.assertEqual(len(digits), 4, "the clock face's four digits (x, width): %s" % digits)
            widths = [w for _, w in sorted(digits)]
            self.assertLess(widths[0], min(widths[1:]), "the face does not begin with the 1 of 10:00: it is mirrored")
            self.close(editor[0], "Alarm Effect Editor")
        finally:
            stop(app)

    def face_digits(self, window):
        """The clock face's digits on the editor's first page, as (x, width): the runs of columns
        holding dark strokes at least half as tall as the tallest (labels, check boxes and the
        colon are far shorter)."""
        x, y, width, height = self.desk.geometry(window)
        rgb = self.desk.grab(x, y, width, height)
        runs = []  # per column: the longest vertical run of dark pixels
        for px in range(width):
            longest = current = 0
            for py in range(height):
                at = (py * width + px) * 3
                current = current + 1 if max(rgb[at], rgb[at + 1], rgb[at + 2]) < 90 else 0
                longest = max(longest, current)
            runs.append(longest)
        tallest = max(runs)
        self.assertGreater(tallest, 40, "no clock face digits on the editor")
        digits, start = [], None
        for px in range(width + 1):
            stroke = px < width and runs[px] >= tallest / 6
            if stroke and start is None:
                start = px
            elif not stroke and start is not None:
                if max(runs[start:px]) >= tallest * 0.6:
                    digits.append((start, px - start))
                start = None
        return digits

    def test_the_files_are_written_alike_under_german_and_c(self):
        written = {}
        for locale in ("C.UTF-8", "de_DE.UTF-8"):
            self.write_fixture(warn_on_exit=False)
            app = self.start(locale)
            try:
                self.keys_to_main("ctrl+q")
                self.assertEqual(app.wait(20), 0, output_of(app))
            finally:
                stop(app)
            written[locale] = {}
            for name in ("alarms.xml", "settings.xml"):
                with open(os.path.join(self.data, name), "rb") as f:
                    written[locale][name] = f.read()
        for name in ("alarms.xml", "settings.xml"):
            self.assertEqual(written["de_DE.UTF-8"][name], written["C.UTF-8"][name], name)
        # The program wrote them itself, not merely left the fixture.
        self.assertNotEqual(written["C.UTF-8"]["settings.xml"], SETTINGS.format(warn="false").encode())


if __name__ == "__main__":
    unittest.main(verbosity=2)
