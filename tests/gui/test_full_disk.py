"""Tolvane with its per-user folder on a small disk of its own (a tmpfs) that fills up or turns
read-only while it runs: what the user changed is never half-written over the files that were
there, no temporary file is left behind, Exit asks in "Unable to Save" whether to quit anyway and
No keeps the program (and the change) until the disk has room again; a session end on a full
disk saves what fits, logs the rest and ends normally.

The log is a file in the same folder, so it shares the disk's fate. On a full disk its lines still
fit in the block its earlier lines began (the tests give it one, as any earlier run would have);
on a read-only disk nothing can be added to it, so the reason goes to the program's standard error
(the session's log) instead."""
import errno
import os
import re
import signal
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import TolvaneDesktopTest, output_of, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="{name}" desc="{desc}" type="clock" h_start="6" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="" mask="" fade_in="0" display="5" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')
PAGE = os.sysconf("SC_PAGE_SIZE")
DISK_SIZE = 1 << 20
EARLIER_LOG = "2026-12-15 07:00:00  Unable to load alarms from disk.\n"
NEW_ALARM = "Written once there is room"
EDITOR_TITLE = "^Alarm Effect Editor$"
DISK_FULL, READ_ONLY = os.strerror(errno.ENOSPC), os.strerror(errno.EROFS)


def privileged(argv):
    return argv if os.geteuid() == 0 else ["sudo", "-n"] + argv


def stored_alarms(count, desc_length=0):
    return "<alarms>" + "".join(ALARM.format(name="Stored %d" % i, minute=i, desc="d" * desc_length)
                                for i in range(count)) + "</alarms>"


class SmallDisk:
    """A tmpfs mounted on `path`, owned by this user, that a test fills or turns read-only."""

    def __init__(self, path, size):
        self.path = path
        self.filler = os.path.join(path, "filler")
        options = "size=%d,mode=0700,uid=%d,gid=%d" % (size, os.getuid(), os.getgid())
        result = subprocess.run(privileged(["mount", "-t", "tmpfs", "-o", options, "tolvane-test", path]),
                                capture_output=True, text=True)
        self.mounted = result.returncode == 0
        self.error = result.stderr.strip()

    def remount(self, mode):
        subprocess.run(privileged(["mount", "-o", "remount," + mode, self.path]), check=True, capture_output=True)

    def unmount(self):
        if subprocess.run(privileged(["umount", self.path]), capture_output=True).returncode != 0:
            subprocess.run(privileged(["umount", "--lazy", self.path]), capture_output=True)

    def free_blocks(self):
        return os.statvfs(self.path).f_bavail

    def fill(self, leave_pages=0):
        """Writes a file until the disk says ENOSPC, then gives back `leave_pages` pages of it."""
        with open(self.filler, "wb", buffering=0) as f:
            chunk = 1 << 16
            while True:
                try:
                    f.write(bytes(chunk))
                except OSError as error:
                    if error.errno != errno.ENOSPC:
                        raise
                    if chunk == 1:
                        break
                    chunk //= 2
            if leave_pages:
                f.truncate((f.tell() // PAGE - leave_pages) * PAGE)
        if self.free_blocks() != leave_pages:
            raise AssertionError("the disk has %d free pages, not %d" % (self.free_blocks(), leave_pages))

    def empty(self):
        os.remove(self.filler)


class FullDisk(TolvaneDesktopTest):
    def new_disk(self):
        """A fresh small disk as the per-user folder (XDG_CONFIG_HOME), with Tolvane's folder on it."""
        self.config = tempfile.mkdtemp(prefix="tolvane-disk-")
        self.addCleanup(os.rmdir, self.config)
        self.data = os.path.join(self.config, "Tolvane")
        self.disk = SmallDisk(self.config, DISK_SIZE)
        if not self.disk.mounted:
            self.skipTest("cannot mount a tmpfs on %s: %s" % (self.config, self.disk.error))
        self.addCleanup(self.disk.unmount)
        os.makedirs(self.data)

    # ---- the program ----

    def start(self, alarms_xml):
        with open(self.path("alarms.xml"), "w", encoding="utf-8") as f:
            f.write(alarms_xml)
        with open(self.path("system_log.txt"), "w", encoding="utf-8") as f:
            f.write(EARLIER_LOG)
        app = self.desk.start_tolvane(self.config, extra_env={"QUARROW_META_URL": "http://127.0.0.1:9/meta/"})
        self.addCleanup(stop, app)
        self.main = wait_for(self.main_window, 20)
        self.assertTrue(self.main, "the main window did not appear: " + output_of(app))
        # Settings are written at start when there are none; the test's look at the folder waits for them.
        self.assertTrue(wait_for(lambda: os.path.exists(self.path("settings.xml")), 10), "no settings.xml")
        return app

    def path(self, name):
        return os.path.join(self.data, name)

    def main_window(self):
        """The main window; the tray icon is a small window of the same name."""
        for window in self.window("^Tolvane$"):
            geometry = self.desk.run(["xdotool", "getwindowgeometry", "--shell", window])
            width = re.search(r"WIDTH=(\d+)", geometry)
            if width and int(width.group(1)) >= 100:
                return window
        return None

    def file_menu(self, key):
        self.assertTrue(self.desk.activate(self.main), "the main window did not come to the front")
        self.desk.run(["xdotool", "key", "alt+f"])
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the File menu did not open")
        self.desk.run(["xdotool", "key", key])

    def create_alarm(self, name):
        """File > Create Alarm, a name typed into the editor, and Return for its default button, OK."""
        self.file_menu("c")
        editor = self.desk.wait_window(EDITOR_TITLE)
        self.assertTrue(editor, "the editor did not open")
        self.assertTrue(wait_for(lambda: self.desk.active_window() == str(int(editor[0])), 10),
                        "the editor did not come to the front")
        # The name edit has the focus, its text selected, when the editor opens.
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+a"])
        self.desk.run(["xdotool", "type", "--delay", "20", name])
        self.desk.run(["xdotool", "key", "Return"])
        self.assertTrue(self.desk.wait_window(EDITOR_TITLE, present=False), "the editor did not close")

    def answer_warning(self, key):
        warning = self.window("^Unable to Save$")
        self.desk.run(["xdotool", "windowactivate", "--sync", warning[0], "key", key])
        self.assertTrue(self.desk.wait_window("^Unable to Save$", present=False), "the warning stayed")

    def keep_shot(self, name):
        """TOLVANE_KEEP_SHOTS=<folder> keeps a screenshot of the moment for a look."""
        folder = os.environ.get("TOLVANE_KEEP_SHOTS")
        if folder:
            self.desk.screenshot(os.path.join(folder, "%s-%s.png" % (self._testMethodName[5:40], name)))

    # ---- the folder ----

    def folder(self):
        """Every file in the program's folder with its bytes."""
        contents = {}
        for name in sorted(os.listdir(self.data)):
            with open(self.path(name), "rb") as f:
                contents[name] = f.read()
        return contents

    def log_lines(self):
        with open(self.path("system_log.txt"), encoding="utf-8") as f:
            return [line.split("  ", 1)[-1].rstrip("\n") for line in f]

    def failure_lines(self, name, reason):
        what = "settings" if name == "settings.xml" else "alarms"
        return ["Unable to save %s from disk." % what, "Could not write %s: %s." % (self.path(name), reason)]

    def assert_left_as_it_was(self, before, log_reason=None):
        """The files are as they were before the failed save; the log, given a reason, has gained
        exactly the lines that name both files and that reason."""
        after = self.folder()
        self.assertEqual(sorted(after), sorted(before), "files came or went (a temporary file left behind?)")
        for name in ("alarms.xml", "settings.xml"):
            self.assertEqual(after[name], before[name], name + " was changed by a failed save")
        if log_reason is not None:
            self.assertEqual(self.log_lines()[1:], self.failure_lines("settings.xml", log_reason) +
                             self.failure_lines("alarms.xml", log_reason))

    # ---- the cases ----

    def test_exit_that_cannot_save_keeps_the_files_and_saves_once_the_disk_has_room(self):
        # How the disk fails, how the user gives it room again, and what the log can say then.
        cases = (
            ("full", lambda disk: disk.fill(), lambda disk: disk.empty(), DISK_FULL),
            ("read-only", lambda disk: disk.remount("ro"), lambda disk: disk.remount("rw"), None),
        )
        for kind, fail, give_room, log_reason in cases:
            with self.subTest(kind):
                self.new_disk()
                app = self.start(stored_alarms(3))
                self.create_alarm(NEW_ALARM)
                before = self.folder()
                fail(self.disk)

                self.file_menu("x")
                self.desk.confirm_exit()
                self.assertTrue(self.desk.wait_window("^Unable to Save$", timeout=15),
                                "a failed save on Exit must not pass in silence: " + output_of(app))
                self.keep_shot(kind)
                self.assert_left_as_it_was(before, log_reason)
                if log_reason is None:
                    # The log cannot take the reason either: it goes to the session's log instead.
                    self.assertIn("Could not write %s: Read-only file system." % self.path("alarms.xml"),
                                  output_of(app))
                self.answer_warning("alt+n")
                self.assertIsNone(app.poll(), "No must keep Tolvane running")
                self.assertTrue(self.main_window(), "the main window went away")

                give_room(self.disk)
                self.file_menu("x")
                self.desk.confirm_exit()
                self.assertEqual(app.wait(15), 0)
                names = [name for name in os.listdir(self.data) if name.startswith(".")]
                self.assertEqual(names, [], "temporary files were left behind")
                with open(self.path("alarms.xml"), encoding="utf-8") as f:
                    saved = re.findall(r'<alarm [^>]*name="([^"]*)"', f.read())
                self.assertEqual(saved, ["Stored 0", "Stored 1", "Stored 2", NEW_ALARM])

    def test_a_session_end_on_a_full_disk_saves_what_fits_logs_the_rest_and_ends_with_0(self):
        # With a page to spare the small settings file fits and the alarms (several pages) do not;
        # with none, neither does.
        for spare_pages, saved in ((0, ()), (1, ("settings.xml",))):
            with self.subTest(spare_pages=spare_pages):
                self.new_disk()
                app = self.start(stored_alarms(20, desc_length=200))
                self.assertGreater(os.path.getsize(self.path("alarms.xml")), 2 * PAGE)
                self.assertLess(os.path.getsize(self.path("settings.xml")), PAGE)
                before = self.folder()
                inodes = {name: os.stat(self.path(name)).st_ino for name in ("alarms.xml", "settings.xml")}
                self.disk.fill(leave_pages=spare_pages)

                app.send_signal(signal.SIGTERM)
                self.assertEqual(app.wait(15), 0)
                after = self.folder()
                self.assertEqual(sorted(after), sorted(before), "files came or went (a temporary file left behind?)")
                for name in ("alarms.xml", "settings.xml"):
                    # A save replaces the file by a new one: a new inode says it was written.
                    replaced = os.stat(self.path(name)).st_ino != inodes[name]
                    self.assertEqual(replaced, name in saved, name)
                    if name not in saved:
                        self.assertEqual(after[name], before[name], name + " was changed by a failed save")
                expected = [] if "settings.xml" in saved else self.failure_lines("settings.xml", DISK_FULL)
                self.assertEqual(self.log_lines()[1:], expected + self.failure_lines("alarms.xml", DISK_FULL))


if __name__ == "__main__":
    unittest.main(verbosity=2)
