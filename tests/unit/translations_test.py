"""The catalogs against the sources: po/tolvane.pot is what the sources mark, and every language
listed in po/LINGUAS translates every marked text (tools/translations.py check). And the check
itself on small cases, where it must name what is wrong."""
import subprocess
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import translations  # noqa: E402


def write(folder, name, text):
    path = Path(folder) / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_text(text, encoding="utf-8")
    return path


TEMPLATE = '''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"

msgid "Snoozed"
msgstr ""

msgctxt "name of an alarm"
msgid "Alarm"
msgstr ""

#, c-format
msgid "%d minute"
msgid_plural "%d minutes"
msgstr[0] ""
msgstr[1] ""

msgid ""
"Alarms will not ring.\\r\\n"
"Exit anyway?"
msgstr ""

msgid "Alarm"
msgstr ""
'''

CATALOG = '''msgid ""
msgstr ""
"Content-Type: text/plain; charset=UTF-8\\n"
"Plural-Forms: nplurals=2; plural=(n != 1);\\n"

#, fuzzy
msgid "Snoozed"
msgstr "Schlummert"

msgctxt "name of an alarm"
msgid "Alarm"
msgstr "Wecker"

#, c-format
msgid "%d minute"
msgid_plural "%d minutes"
msgstr[0] "%d Minute"
msgstr[1] ""

msgid ""
"Alarms will not ring.\\r\\n"
"Exit anyway?"
msgstr ""
"Wecker klingeln nicht.\\r\\n"
"Trotzdem beenden?"

#~ msgid "Alarm"
#~ msgstr "Alarm"
'''


# Items shown together, so each needs a letter of its own for Alt (or for the key pressed in an
# open menu): the menus, the list's row menu, Exit's warning, Preferences and the editor's pages.
SHOWN_TOGETHER = {
    "the menu bar": ["&File", "&View", "&Help"],
    "File": ["&Create Alarm", "&Preferences...", "&Minimize to Tray", "E&xit"],
    "View": ["Sort by &Alarm", "Sort by &Time", "Sort by &Days", "Sort by &Next Ring", "Sort by &Status"],
    "Help": ["&User Guide", "&About"],
    "a row's menu": ["&Edit", "&Clone", "&Remove", "&Create Alarm"],
    "Exit's warning": ["E&xit", "&Cancel", "&Do not ask again"],
    "Preferences": ["Check for &Updates on Startup", "Start at &Login", "&Wake Computer for Alarms",
                    "Warn on E&xit that alarms will not ring", "&Snooze length:", "&Ring limit:"],
    "the visual page": ["B&uilt-in", "&Select Image..."],
    "the audio page": ["B&uilt-in", "&Select Media"],
}


def access_key(label):
    """The letter after the "&" of a label ("&&" is a literal ampersand), or None."""
    plain = label.replace("&&", "")
    at = plain.find("&")
    return plain[at + 1].lower() if 0 <= at < len(plain) - 1 else None


class Catalogs(unittest.TestCase):
    def test_items_shown_together_keep_letters_of_their_own_in_every_language(self):
        template = {entry["id"] for entry in translations.read_po(translations.TEMPLATE)}
        for group, labels in SHOWN_TOGETHER.items():
            for label in labels:
                self.assertIn(label, template, "%s: %r is no longer a text of the program" % (group, label))
        # The designed English texts are as they are (a row's menu has "&Clone" and "&Create
        # Alarm", and GTK moves between the two on C); the translations are held to the rule.
        for language in translations.languages():
            text = {entry["id"]: entry["strings"].get(0, "")
                    for entry in translations.read_po(translations.PO_DIR / (language + ".po"))
                    if entry["context"] is None}
            for group, labels in SHOWN_TOGETHER.items():
                keys = [access_key(text.get(label, "")) for label in labels]
                with self.subTest(language=language, group=group):
                    self.assertNotIn(None, keys, "a label without its & (%s)" % [text.get(l) for l in labels])
                    self.assertEqual(len(set(keys)), len(keys), "two share a letter: %s" % [text.get(l) for l in labels])

    def test_the_template_is_current_and_every_listed_language_is_complete(self):
        result = subprocess.run([sys.executable, str(ROOT / "tools" / "translations.py"), "check"], cwd=ROOT,
                                capture_output=True, text=True)
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

    def test_untranslated_fuzzy_and_missing_texts_are_named(self):
        with tempfile.TemporaryDirectory() as folder:
            template = translations.read_po(write(folder, "t.pot", TEMPLATE))
            problems = translations.missing_translations(template, write(folder, "de.po", CATALOG))
        self.assertEqual(problems, ["fuzzy: 'Snoozed'",
                                    "untranslated: '%d minute'",   # one plural form empty
                                    "untranslated: 'Alarm'"])      # only an obsolete entry
        # The context and the text continued over lines are read as one text.
        self.assertEqual(template[1]["context"], "name of an alarm")
        self.assertEqual(template[3]["id"], "Alarms will not ring.\r\nExit anyway?")

    def test_a_marked_text_continued_as_a_wide_literal_is_refused(self):
        with tempfile.TemporaryDirectory() as folder:
            write(folder, "a.cpp", 'auto a = tr(L"Whole "\n            "sentence.");\n'
                                   'auto b = tr_ctx(L"weekday", L"Mon");\n'
                                   'auto c = tr(L"Cut "\n            L"short.");\n'
                                   'auto d = log(L"not " L"marked");\n'
                                   'auto e = _("narrow " "is whole");\n')
            problems = translations.marking_problems(folder, ["a.cpp"])
        self.assertEqual(len(problems), 1, problems)
        self.assertTrue(problems[0].startswith("a.cpp:5:"), problems[0])  # the continuation's line


if __name__ == "__main__":
    unittest.main()
