"""Preferences, the Help menu's user guide, the About box, the warning on Exit, the history window
and the tray menu with the real Tolvane on the test desktop, driven by keyboard and mouse as a
user would: Ctrl+, opens Preferences and OK keeps a typed snooze length in settings.xml; Exit
(Ctrl+Q) warns until "Do not ask again" is ticked, and that choice outlives a restart; F1 hands
the installed user guide to the desktop's opener; Esc closes the About box; and Preferences,
About and the history window (with entries too long for it) fit at GDK_SCALE 1 and 2 and with
texts 40% larger (GDK_DPI_SCALE=1.4). Screenshots go to $TOLVANE_SHOTS when set."""
import os
import re
import shutil
import stat
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import (SCREEN_W, TolvaneDesktopTest, layout_audit_problems, output_of, stop,  # noqa: E402
                     wait_for, wait_for_steady)

TRAY_ICON = (SCREEN_W - 12, 12)
LONG_NAME = "Take the blue folder to the meeting on the third floor before lunch"
LONG_DESCRIPTION = "Bring the signed contracts, the spare keys for the van and a charger for the projector"


def history_file(entries):
    return "<history>%s</history>" % "".join(
        '<entry name="%s" description="%s" error_text="" time_text="12/14/2026 07:30 AM" snoozed="true" '
        'unanswered="false"/>' % (name, description) for name, description in entries)


class PreferencesTest(TolvaneDesktopTest):
    def setUp(self):
        super().setUp()
        self.shots = os.environ.get("TOLVANE_SHOTS") or tempfile.mkdtemp(prefix="tolvane-shots-")
        os.makedirs(self.shots, exist_ok=True)

    def start(self, extra_env=None, alarms=""):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>%s</alarms>" % alarms)
        app = self.desk.start_tolvane(self.config, extra_env=extra_env)
        self.addCleanup(stop, app)
        # The tray icon is a small window of the program's name too: the main window is the large one.
        main = wait_for(lambda: [w for w in self.desk.window_ids("^Tolvane$") if self.width_of(w) >= 100], 20)
        self.assertTrue(main, "the main window did not appear: " + output_of(app))
        self.main = main[0]
        return app

    def width_of(self, window):
        try:
            return self.desk.geometry(window)[2]
        except (KeyError, ValueError):
            return 0  # gone meanwhile

    def keys_to_main(self, *keys):
        self.assertTrue(self.desk.activate(self.main), "the main window did not come to the front")
        self.desk.run(["xdotool", "key"] + list(keys))

    def settings(self):
        with open(os.path.join(self.data, "settings.xml"), encoding="utf-8") as f:
            return f.read()

    def shot(self, name):
        self.desk.screenshot(os.path.join(self.shots, name + ".png"))

    def test_ctrl_comma_opens_preferences_whose_ok_keeps_a_typed_snooze_length(self):
        app = self.start()
        self.assertIn('snooze_minutes="10"', self.settings())
        self.keys_to_main("ctrl+comma")
        dialog = self.desk.wait_window("^Preferences$")
        self.assertTrue(dialog, "Ctrl+, did not open Preferences")
        self.assertTrue(self.desk.activate(dialog[0]))
        # The field's key, its text replaced by a typed length, then OK by its key.
        self.desk.run(["xdotool", "key", "alt+s", "ctrl+a"])
        self.desk.run(["xdotool", "type", "25"])
        self.shot("preferences-typed")
        self.desk.run(["xdotool", "key", "alt+o"])
        self.assertTrue(self.desk.wait_window("^Preferences$", present=False), "OK did not close Preferences")
        self.assertTrue(wait_for(lambda: 'snooze_minutes="25"' in self.settings(), 10), self.settings())

        # Esc leaves everything as it was.
        self.keys_to_main("ctrl+comma")
        dialog = self.desk.wait_window("^Preferences$")
        self.assertTrue(dialog)
        self.assertTrue(self.desk.activate(dialog[0]))
        self.desk.run(["xdotool", "key", "alt+s", "ctrl+a"])
        self.desk.run(["xdotool", "type", "3"])
        self.desk.run(["xdotool", "key", "Escape"])
        self.assertTrue(self.desk.wait_window("^Preferences$", present=False), "Esc did not close Preferences")
        self.assertIn('snooze_minutes="25"', self.settings())
        self.assertIsNone(app.poll())

    def test_exit_warns_until_do_not_ask_again_is_ticked_which_outlives_a_restart(self):
        app = self.start()
        # Ctrl+Q warns; Cancel (Esc) keeps Tolvane running.
        self.keys_to_main("ctrl+q")
        box = self.desk.wait_window("^Exit Tolvane$")
        self.assertTrue(box, "Ctrl+Q did not warn that alarms will not ring")
        self.shot("exit-warning")
        self.assertTrue(self.desk.activate(box[0]))
        self.desk.run(["xdotool", "key", "Escape"])
        self.assertTrue(self.desk.wait_window("^Exit Tolvane$", present=False), "Esc did not close the warning")
        self.assertIsNone(app.poll(), "Cancel must keep Tolvane running")

        # The tray's Exit warns the same way; ticked, the choice is kept.
        self.desk.run(["xdotool", "mousemove", str(TRAY_ICON[0]), str(TRAY_ICON[1]), "click", "3"])
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the tray menu did not open")
        wait_for_steady(lambda: self.desk.grab(TRAY_ICON[0] - 300, TRAY_ICON[1], 300, 200), 5)
        self.shot("tray-menu")
        # Exit is the menu's last item.
        self.desk.run(["xdotool", "key", "Up", "Return"])
        self.desk.confirm_exit(do_not_ask_again=True)
        self.assertEqual(app.wait(20), 0, output_of(app))
        self.assertIn('warn_on_exit="false"', self.settings())

        # The next Tolvane exits at once.
        again = self.start()
        self.keys_to_main("ctrl+q")
        self.assertEqual(again.wait(20), 0, "Exit asked again after Do not ask again: " + output_of(again))

    def test_f1_opens_the_installed_user_guide_and_esc_closes_the_about_box(self):
        # The desktop's opener, as a user's browser would be started: it notes what it was given.
        bin_dir = tempfile.mkdtemp(prefix="opener-")
        self.addCleanup(shutil.rmtree, bin_dir, True)
        opened = os.path.join(bin_dir, "opened.txt")
        for name in ("xdg-open", "sensible-browser", "x-www-browser"):
            path = os.path.join(bin_dir, name)
            with open(path, "w") as f:
                f.write('#!/bin/sh\nprintf "%%s\\n" "$@" >> "%s"\n' % opened)
            os.chmod(path, stat.S_IRWXU)
        self.start(extra_env={"PATH": bin_dir + ":" + os.environ["PATH"], "BROWSER": os.path.join(bin_dir, "xdg-open")})
        self.keys_to_main("F1")
        self.assertTrue(wait_for(lambda: os.path.exists(opened), 10), "F1 asked no opener for the user guide")
        with open(opened) as f:
            target = f.read().strip()
        self.assertTrue(re.search(r"/doc/user-guide\.html$", target), target)
        page = target[len("file://"):] if target.startswith("file://") else target
        self.assertTrue(os.path.exists(page), "the guide handed over is not installed: " + page)

        self.keys_to_main("alt+h")
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the Help menu did not open")
        self.shot("help-menu")
        self.desk.run(["xdotool", "key", "a"])
        about = self.desk.wait_window("^About Tolvane$")
        self.assertTrue(about, "Help > About did not open the About box (titled \"About Tolvane\")")
        self.assertTrue(self.desk.activate(about[0]))
        self.shot("about")
        self.desk.run(["xdotool", "key", "Escape"])
        self.assertTrue(self.desk.wait_window("^About Tolvane$", present=False), "Esc did not close the About box")

    def test_preferences_about_and_history_fit_at_every_scale(self):
        entries = [(LONG_NAME, LONG_DESCRIPTION), ("Tea", "Short")]
        for label, env in (("scale-1", {"GDK_SCALE": "1"}), ("scale-2", {"GDK_SCALE": "2"}),
                           ("dpi-1.4", {"GDK_DPI_SCALE": "1.4"})):
            with self.subTest(label):
                audit = os.path.join(self.config, "audit-%s.txt" % label)
                with open(os.path.join(self.data, "history.xml"), "w", encoding="utf-8") as f:
                    f.write(history_file(entries))
                app = self.start(extra_env=dict(env, TOLVANE_LAYOUT_AUDIT=audit))

                self.keys_to_main("ctrl+comma")
                dialog = self.desk.wait_window("^Preferences$")
                self.assertTrue(dialog, "Ctrl+, did not open Preferences")
                self.assertEqual(layout_audit_problems(audit, "Preferences"), [])
                self.shot("preferences-" + label)
                self.assertTrue(self.desk.activate(dialog[0]))
                self.desk.run(["xdotool", "key", "Escape"])
                self.assertTrue(self.desk.wait_window("^Preferences$", present=False))

                self.keys_to_main("alt+h")
                self.assertTrue(wait_for(self.desk.popup_ids, 10), "the Help menu did not open")
                self.desk.run(["xdotool", "key", "a"])
                about = self.desk.wait_window("^About Tolvane$")
                self.assertTrue(about)
                self.assertEqual(layout_audit_problems(audit, "About Tolvane"), [])
                self.shot("about-" + label)
                self.assertTrue(self.desk.activate(about[0]))
                self.desk.run(["xdotool", "key", "Escape"])
                self.assertTrue(self.desk.wait_window("^About Tolvane$", present=False))

                self.keys_to_main("alt+v")
                self.assertTrue(wait_for(self.desk.popup_ids, 10), "the View menu did not open")
                self.desk.run(["xdotool", "key", "Return"])
                history = self.desk.wait_window("^Alarm History$")
                self.assertTrue(history, "View > Alarm History did not show the history")
                self.assertEqual(layout_audit_problems(audit, "Alarm History"), [])
                self.shot("history-" + label)

                self.keys_to_main("ctrl+q")
                self.desk.confirm_exit()
                self.assertEqual(app.wait(20), 0, output_of(app))


if __name__ == "__main__":
    unittest.main(verbosity=2)
