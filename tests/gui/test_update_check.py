"""The update check at start-up as a user meets it, with the real Tolvane and a release description
served on 127.0.0.1: a build above Tolvane's own asks "Updates Detected" and anything else asks
nothing; No keeps the program running; Yes without the updater shows "Copy Error"; Yes with it
starts the updater's copy with "-p tolvane" in the data directory, saves and ends with code 0;
switched off, the server sees no request; a server that never answers holds up neither an
alarm nor the windows nor the exit; without its fetch program beside it Tolvane asks nothing,
keeps running and says why in its log; and the whole way from the question to an installed
release through the real web updater."""
import datetime
import hashlib
import os
import re
import shutil
import subprocess
import sys
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tools"))
from desktop import APP_DIR, PICTURE_GREEN, TolvaneDesktopTest, fake_clock_env, forget_fake_clock, output_of, stop, wait_for  # noqa: E402
from loopback_http_server import start_server  # noqa: E402
from test_webupdater import INSTALLER, LINK_POINT, PAGE_POINT, PRODUCT_GREEN, page  # noqa: E402

RELEASE = ('<?xml version="1.0"?>\n<quarrow><release>'
           '<build value="{build}"/><version value="1.{build}"/><date value="2026-12-01"/>'
           '<download_link value="http://127.0.0.1/setup.sh"/><size value="10"/>'
           '<filename value="setup.sh"/><signature value="0123456789abcdef0123456789abcdef"/>'
           '<pad_file value=""/><description value="A newer Tolvane"/></release></quarrow>\n')

ALARM = ('<alarm version="1" name="Due now" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="{days}" active="true"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="3" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')

# A stand-in for the web updater: it notes its arguments and working directory, then ends.
STAND_IN = '#!/bin/sh\nprintf "%s\\n" "$@" > "$STAND_IN_RECORD"\npwd >> "$STAND_IN_RECORD"\n'

# An installer that fails, as one would on a full disk.
FAILING_INSTALLER = "#!/bin/sh\necho 'Tolvane installer: disk full' >&2\nexit 1\n"

# How long a question that is not coming is given to come after the server has answered.
QUIET_SECONDS = 3


def today_bit(day):
    return 0x80 if day.weekday() == 6 else 1 << (day.weekday() + 1)


class UpdateCheck(TolvaneDesktopTest):
    def setUp(self):
        super().setUp()
        self.site = os.path.join(self.config, "site")
        os.makedirs(os.path.join(self.site, "meta"))
        self.requests = os.path.join(self.config, "requests.log")

    # ---- the server and the program ----

    def serve(self, build=None, rules=()):
        if build is not None:
            with open(os.path.join(self.site, "meta", "release_tolvane.xml"), "w", encoding="ascii") as f:
                f.write(RELEASE.format(build=build))
        server = start_server(self.site, list(rules), self.requests)
        self.addCleanup(server.stop)
        return "http://127.0.0.1:%d/meta/" % server.port

    def requested(self):
        with open(self.requests, encoding="ascii") as f:
            return f.read().split()

    def x(self, argv):
        """An X tool on the test desktop, bounded: a --sync wait on a window that has gone would
        otherwise wait for ever."""
        try:
            return subprocess.run(argv, env=self.desk.env, capture_output=True, text=True, timeout=20).stdout
        except subprocess.TimeoutExpired:
            return ""

    def window_pixel(self, window, point):
        """A pixel of a window, in the window's own coordinates."""
        geometry = dict(line.split("=", 1) for line in
                        self.x(["xdotool", "getwindowgeometry", "--shell", window]).split())
        return tuple(self.desk.grab(int(geometry["X"]) + point[0], int(geometry["Y"]) + point[1], 1, 1))

    def publish_release(self, marker):
        """The maker's site: both release-notes pages linking the description of build 7, and
        an installer that leaves a marker. Gives the metadata base URL."""
        installer = INSTALLER.format(marker=marker)
        server = start_server(self.site, [], self.requests)
        self.addCleanup(server.stop)
        base = "http://127.0.0.1:%d/" % server.port
        files = {
            "setup.sh": installer,
            "meta/release_tolvane.html": page(PRODUCT_GREEN, base + "meta/release_tolvane.xml", base + "notes.html"),
            "meta/release_all.html": page((0x30, 0x50, 0xD0), base + "meta/release_tolvane.xml", base + "notes.html"),
            "meta/release_tolvane.xml": RELEASE.format(build=7)
            .replace("http://127.0.0.1/setup.sh", base + "setup.sh")
            .replace('"10"', '"%d"' % len(installer))
            .replace("0123456789abcdef0123456789abcdef", hashlib.md5(installer.encode()).hexdigest()),
        }
        for name, text in files.items():
            with open(os.path.join(self.site, name), "w", encoding="ascii") as f:
                f.write(text)
        return base + "meta/"

    def program_folder_copy(self, with_updater, with_fetch=True):
        """A copy of the program folder, with the stand-in updater when asked and the fetch
        program unless told otherwise."""
        folder = os.path.join(self.config, "app")
        os.makedirs(folder)
        for name in ("Tolvane", "libvemo_system.so") + (("tolvane-fetch",) if with_fetch else ()):
            shutil.copy2(os.path.join(APP_DIR, name), folder)
        shutil.copytree(os.path.join(APP_DIR, "data"), os.path.join(folder, "data"))
        if with_updater:
            path = os.path.join(folder, "Quarrow_WebUpdater")
            with open(path, "w", encoding="ascii") as f:
                f.write(STAND_IN)
            os.chmod(path, 0o755)
        return folder

    def start(self, meta_url, app_dir=APP_DIR, alarms="", extra_env=None):
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        env = {"QUARROW_META_URL": meta_url}
        env.update(extra_env or {})
        app = self.desk.start_tolvane(self.config, app_dir=app_dir, extra_env=env)
        self.addCleanup(stop, app)
        self.assertTrue(wait_for(lambda: self.window("^Tolvane$"), 20),
                        "the main window did not appear: " + output_of(app))
        return app


    def answer(self, caption, keys):
        box = wait_for(lambda: self.window("^%s$" % caption), 15)
        self.assertTrue(box, '"%s" did not appear' % caption)
        self.desk.run(["xdotool", "windowactivate", "--sync", box[0], "key"] + keys)
        self.assertTrue(wait_for(lambda: not self.window("^%s$" % caption), 10), '"%s" stayed open' % caption)

    def fetch_programs_of(self, pid):
        """The pids of the fetch programs that process pid has started and not yet reaped."""
        found = []
        for entry in os.listdir("/proc"):
            if not entry.isdigit():
                continue
            try:
                with open("/proc/%s/stat" % entry, encoding="utf-8", errors="replace") as f:
                    stat = f.read()
            except OSError:
                continue
            name = stat[stat.find("(") + 1:stat.rfind(")")]
            ppid = int(stat[stat.rfind(")") + 2:].split()[1])
            if ppid == pid and name == "tolvane-fetch":
                found.append(int(entry))
        return found

    def asks_nothing_once_answered(self, app):
        self.assertTrue(wait_for(lambda: "/meta/release_tolvane.xml" in self.requested(), 15),
                        "Tolvane did not ask the server")
        self.assertFalse(wait_for(lambda: self.window("^Updates Detected$"), QUIET_SECONDS))
        self.assertIsNone(app.poll(), "Tolvane ended")


    # ---- the cases ----

    def test_builds_not_above_tolvanes_own_ask_nothing(self):
        for build in ("0", "-3"):
            with self.subTest(build=build):
                meta = self.serve(build)
                app = self.start(meta)
                self.asks_nothing_once_answered(app)
                stop(app)

    def test_switched_off_the_server_sees_no_request(self):
        # A first run, asking a port where nothing listens, writes the settings file.
        first = self.start("http://127.0.0.1:9/meta/")
        first.terminate()
        self.assertEqual(first.wait(10), 0)
        path = os.path.join(self.data, "settings.xml")
        with open(path, encoding="utf-8") as f:
            settings = f.read()
        self.assertIn('check_updates="true"', settings)
        with open(path, "w", encoding="utf-8") as f:
            f.write(settings.replace('check_updates="true"', 'check_updates="false"'))

        app = self.start(self.serve(7))
        self.assertFalse(wait_for(lambda: self.requested() or self.window("^Updates Detected$"), QUIET_SECONDS))
        self.assertIsNone(app.poll())

    def test_a_newer_build_asks_and_no_keeps_tolvane_running(self):
        app = self.start(self.serve(7))
        self.answer("Updates Detected", ["alt+n"])
        self.assertFalse(wait_for(lambda: app.poll() is not None, QUIET_SECONDS), "No ended Tolvane")
        self.assertTrue(self.window("^Tolvane$"))

    def test_yes_without_the_updater_shows_copy_error_and_keeps_running(self):
        app = self.start(self.serve(7), app_dir=self.program_folder_copy(with_updater=False))
        self.answer("Updates Detected", ["alt+y"])
        self.answer("Copy Error", ["Return"])
        self.assertIsNone(app.poll(), "a failed copy must leave Tolvane running")
        self.assertFalse(os.path.exists(os.path.join(self.data, "_temp_Quarrow_WebUpdater")))

    def test_yes_starts_the_updater_copy_from_the_data_directory_saves_and_exits_0(self):
        record = os.path.join(self.config, "stand-in.txt")
        app = self.start(self.serve(7), app_dir=self.program_folder_copy(with_updater=True),
                         extra_env={"STAND_IN_RECORD": record})
        settings = os.path.join(self.data, "settings.xml")
        written_at_start = os.stat(settings).st_mtime_ns
        self.answer("Updates Detected", ["alt+y"])
        self.assertEqual(app.wait(15), 0)
        self.assertTrue(wait_for(lambda: os.path.exists(record) and os.path.getsize(record) > 0, 10),
                        "the updater copy was not started")
        with open(record, encoding="utf-8") as f:
            self.assertEqual(f.read().split("\n")[:5], ["-p", "tolvane", "-b", "0", os.path.realpath(self.data)])
        copy = os.path.join(self.data, "_temp_Quarrow_WebUpdater")
        self.assertEqual(os.stat(copy).st_mode & 0o777, 0o700)
        # Both files were written on the way out: the alarms in the program's own form (the test
        # wrote them without a declaration), the settings after they were first written.
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            self.assertTrue(f.read().startswith("<?xml"))
        self.assertGreater(os.stat(settings).st_mtime_ns, written_at_start)

    def open_updater_after_yes(self, meta_url):
        """Starts Tolvane with one alarm, answers Yes and waits for the updater's notes; gives the
        updater's window and the program that quit."""
        app = self.start(meta_url, alarms=ALARM.format(hour=5, minute=0, days=0x02, image=""))
        self.answer("Updates Detected", ["alt+y"])
        self.assertEqual(app.wait(15), 0)
        # The updater copy runs detached from Tolvane; the test ends it if it is left running.
        self.addCleanup(subprocess.run, ["pkill", "-f", os.path.join(self.data, "_temp_Quarrow_WebUpdater")])
        updater = wait_for(lambda: self.window("^Web Update - Quarrow$"), 20)
        self.assertTrue(updater, "the web updater did not open")
        self.assertTrue(wait_for(lambda: self.window_pixel(updater[0], PAGE_POINT) == PRODUCT_GREEN, 15),
                        "the updater does not show the product's release notes first")
        return updater[0], app

    def click_release_link(self, updater):
        self.x(["xdotool", "mousemove", "--window", updater, str(LINK_POINT[0]), str(LINK_POINT[1]), "click", "1"])

    def assert_tolvane_back(self, old):
        """Tolvane runs again, a new process, with the alarm it had."""
        back = wait_for(lambda: [w for w in self.window("^Tolvane$") or []
                                 if self.x(["xdotool", "getwindowpid", w]).strip() not in ("", str(old.pid))], 20)
        self.assertTrue(back, "Tolvane did not come back after the updater ended")
        pid = int(self.x(["xdotool", "getwindowpid", back[0]]).strip())
        self.addCleanup(subprocess.run, ["kill", "-9", str(pid)])
        # It came back under tolvane-watch, which would start it again after a kill: the watcher
        # is ended first (it passes SIGTERM on to Tolvane and then ends for good).
        with open("/proc/%d/stat" % pid, encoding="ascii") as f:
            watcher = int(f.read().rsplit(")", 1)[1].split()[1])
        if os.path.basename(os.path.realpath("/proc/%d/exe" % watcher)) == "tolvane-watch":
            self.addCleanup(subprocess.run, ["kill", "-TERM", str(watcher)])
        self.assertEqual(os.readlink("/proc/%d/exe" % pid), os.path.realpath(os.path.join(APP_DIR, "Tolvane")))
        with open(os.path.join(self.data, "alarms.xml"), encoding="utf-8") as f:
            self.assertIn('name="Due now"', f.read())

    def test_yes_leads_through_the_web_updater_to_an_installed_release(self):
        marker = os.path.join(self.config, "installed")
        updater, app = self.open_updater_after_yes(self.publish_release(marker))
        self.click_release_link(updater)
        self.answer("Success", ["Return"])
        self.assertTrue(os.path.exists(marker), "the installer did not run")
        self.assertTrue(wait_for(lambda: not self.window("^Web Update - Quarrow$"), 15), "the updater stayed open")
        self.assert_tolvane_back(app)

    def test_however_the_updater_ends_without_installing_tolvane_runs_again(self):
        def closed(updater):
            self.x(["xdotool", "windowactivate", "--sync", updater, "key", "alt+F4"])

        def download_fails(updater):
            os.remove(os.path.join(self.site, "setup.sh"))
            self.click_release_link(updater)
            # The box offers Retry (preset) and Cancel: the user gives up.
            self.answer("Download Error", ["Escape"])
            closed(updater)

        def installer_fails(updater):
            with open(os.path.join(self.site, "setup.sh"), "w", encoding="ascii") as f:
                f.write(FAILING_INSTALLER)
            self.rewrite_description(FAILING_INSTALLER)
            self.click_release_link(updater)
            self.answer("Download Error", ["Return"])
            closed(updater)

        def killed(updater):
            pid = self.x(["xdotool", "getwindowpid", updater]).strip()
            subprocess.run(["kill", "-9", pid])

        for name, ending in (("closed", closed), ("download error", download_fails),
                             ("installer exits 1", installer_fails), ("killed", killed)):
            with self.subTest(name):
                self.fresh_config()
                marker = os.path.join(self.config, "installed")
                updater, app = self.open_updater_after_yes(self.publish_release(marker))
                ending(updater)
                self.assertTrue(wait_for(lambda: not self.window("^Web Update - Quarrow$"), 15),
                                "the updater stayed open")
                self.assert_tolvane_back(app)
                self.assertFalse(os.path.exists(marker))
                self.doCleanups()

    def fresh_config(self):
        """A new per-user folder and site for one case of a table."""
        self.setUp()

    def rewrite_description(self, installer):
        path = os.path.join(self.site, "meta", "release_tolvane.xml")
        with open(path, encoding="ascii") as f:
            text = f.read()
        text = re.sub(r'<size value="\d+"/>', '<size value="%d"/>' % len(installer), text)
        text = re.sub(r'<signature value="[0-9a-f]+"/>',
                      '<signature value="%s"/>' % hashlib.md5(installer.encode()).hexdigest(), text)
        with open(path, "w", encoding="ascii") as f:
            f.write(text)

    def test_without_its_fetch_program_tolvane_asks_nothing_and_logs_why(self):
        app_dir = self.program_folder_copy(with_updater=False, with_fetch=False)
        app = self.start(self.serve(7), app_dir=app_dir)
        log = os.path.join(self.data, "system_log.txt")

        def logged():
            if not os.path.exists(log):
                return []
            with open(log, encoding="utf-8") as f:
                return [line for line in f if "Update check failed" in line]

        lines = wait_for(logged, 15)
        self.assertTrue(lines, "no line in the log says why the check failed")
        self.assertEqual(len(lines), 1, lines)
        missing = os.path.join(os.path.realpath(app_dir), "tolvane-fetch")
        self.assertIn("cannot start %s: No such file or directory" % missing, lines[0])
        self.assertFalse(wait_for(lambda: self.window("^Updates Detected$"), QUIET_SECONDS))
        self.assertEqual(self.requested(), [])
        self.assertIsNone(app.poll(), "Tolvane ended")

    def test_a_server_that_never_answers_holds_up_no_alarm_no_window_and_no_exit(self):
        meta = self.serve(rules=["/meta/*=stall"])
        # The wall clock, faked to 3 s before the alarm's minute, makes it due almost at once;
        # durations keep the real monotonic clock.
        due = (datetime.datetime.now() + datetime.timedelta(minutes=5)).replace(second=0, microsecond=0)
        alarm = ALARM.format(hour=due.hour, minute=due.minute, days=today_bit(due), image=self.image)
        app = self.start(meta, alarms=alarm, extra_env=fake_clock_env(due - datetime.timedelta(seconds=3)))
        self.addCleanup(forget_fake_clock, app)
        self.assertTrue(wait_for(lambda: "/meta/release_tolvane.xml" in self.requested(), 15))
        fetching = self.fetch_programs_of(app.pid)
        self.assertEqual(len(fetching), 1, "the fetch program is not waiting for the server")
        shown = wait_for(lambda: self.centre_pixel() == PICTURE_GREEN, 20, interval=0.1)
        self.assertTrue(shown, "the due alarm's image never appeared while the server stalled")

        # The main window still answers: File > Exit ends the program at once.
        main = self.window("^Tolvane$")
        self.assertTrue(main)
        self.desk.activate(main[0])
        self.desk.run(["xdotool", "key", "alt+f"])
        self.assertTrue(wait_for(self.desk.popup_ids, 10), "the File menu did not open")
        self.desk.run(["xdotool", "key", "x"])
        self.desk.confirm_exit()
        self.assertEqual(app.wait(10), 0, output_of(app))
        # Exit killed the waiting fetch program: nothing of it is left.
        self.assertFalse(os.path.exists("/proc/%d" % fetching[0]), "the fetch program outlived Tolvane")


if __name__ == "__main__":
    unittest.main()
