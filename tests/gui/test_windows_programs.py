"""The Windows build's Tolvane.exe under Wine on the test desktop (openbox, picom, trayer): it
starts with its main window and its icon in the tray, keeps the user's files in %APPDATA%, a
second start ends at once, and a due alarm's picture shows with per-pixel alpha until a click
ends it. Under a German locale (made with localedef, passed to Wine by LANG) the editor is German,
its time field shows a 24-hour time read through the clipboard, and a typed 23:59 is kept. The installer installs for the user alone, replaces a running Tolvane and uninstalls.
Quarrow_WebUpdater.exe (the build with the test key) shows its two tabs from a loopback server
and installs a release of that installer signed by make_release over the installed Tolvane."""
import datetime
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tools"))
from desktop import PICTURE_GREEN, SCREEN_H, SCREEN_W, Desktop, locale_env, wait_for  # noqa: E402
from loopback_http_server import start_server  # noqa: E402
import translations  # noqa: E402

WINDOWS_APP_DIR = os.environ.get("TOLVANE_WINDOWS_APP_DIR", "")
INSTALLER = os.environ.get("TOLVANE_WINDOWS_INSTALLER", "")
TESTKEY_UPDATER = os.environ.get("QUARROW_TESTKEY_UPDATER", "")
MAKE_RELEASE = os.environ.get("MAKE_RELEASE", "")
TEST_KEY = os.path.join(os.environ.get("TOLVANE_FIXTURES", ""), "webupdater", "test_update_key.pem")
PRODUCT_GREEN = (0x20, 0xC0, 0x40)
ALL_BLUE = (0x30, 0x50, 0xD0)
# In the updater's window: its two tabs and the release link on the page.
FIRST_TAB_POINT = (40, 11)
SECOND_TAB_POINT = (170, 11)
LINK_POINT = (80, 48)
ALARM = ('<alarm version="1" name="Wine" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="Soft Circle" fade_in="0" display="60" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')


def windows_path(path):
    return "Z:" + os.path.abspath(path).replace("/", "\\")


class TolvaneUnderWine(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=True, tray=True).__enter__()
        cls.tmp = tempfile.mkdtemp(prefix="tolvane-wine-")
        cls.env = dict(cls.desk.env, WINEPREFIX=os.path.join(cls.tmp, "prefix"), WINEDEBUG="-all",
                       WINEDLLOVERRIDES="mscoree,mshtml=")
        subprocess.run(["wineboot", "--init"], env=cls.env, check=True, stdout=subprocess.DEVNULL,
                       stderr=subprocess.DEVNULL)
        user = os.environ.get("USER") or subprocess.run(["id", "-un"], capture_output=True, text=True).stdout.strip()
        cls.profile = os.path.join(cls.env["WINEPREFIX"], "drive_c", "users", user)
        cls.data = os.path.join(cls.profile, "AppData", "Roaming", "Tolvane")
        cls.image = os.path.join(cls.tmp, "green.png")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % PICTURE_GREEN, cls.image], check=True)

    @classmethod
    def tearDownClass(cls):
        subprocess.run(["wineserver", "-k"], env=cls.env, check=False)
        cls.desk.__exit__(None, None, None)
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def start(self, alarms="", extra_env=None):
        shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.data)
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        env = dict(self.env, QUARROW_META_URL="http://127.0.0.1:9/meta/", **(extra_env or {}))
        app = subprocess.Popen(["wine", os.path.join(WINDOWS_APP_DIR, "Tolvane.exe")], env=env,
                               stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(self.end, app)
        self.assertTrue(wait_for(lambda: self.desk.window_ids("^Tolvane$"), 60), "the main window did not appear")
        return app

    def end(self, app):
        if app.poll() is None:
            app.kill()
            app.wait(10)
        subprocess.run(["wineserver", "-w"], env=self.env, check=False, timeout=60)

    def pixel(self, x, y):
        return tuple(self.desk.grab(x, y, 1, 1))

    def test_starts_in_the_tray_keeps_its_files_in_appdata_and_a_second_start_ends_at_once(self):
        tray = (SCREEN_W - 24, 0, 24, 24)
        bare_tray = self.desk.grab(*tray)
        self.start()
        self.assertTrue(wait_for(lambda: os.path.exists(os.path.join(self.data, "settings.xml")), 30),
                        "settings.xml was not written to %APPDATA%\\Tolvane")
        self.assertTrue(self.desk.wait_for_change(tray, bare_tray, 30), "no icon came to the tray")
        second = subprocess.run(["wine", os.path.join(WINDOWS_APP_DIR, "Tolvane.exe")], env=self.env,
                                timeout=60, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.assertEqual(second.returncode, 0)
        self.assertEqual(len(self.desk.window_ids("^Tolvane$")), 1, "the second start opened a window of its own")

    def test_a_due_alarm_shows_its_picture_with_per_pixel_alpha_until_a_click(self):
        now = datetime.datetime.now()
        due = (now + datetime.timedelta(minutes=2 if now.second > 45 else 1)).replace(second=0, microsecond=0)
        image = "Z:" + self.image.replace("/", "\\")
        centre = (SCREEN_W // 2, SCREEN_H // 2)
        # The picture is centred: its top left corner is masked away by the soft circle.
        corner = (SCREEN_W // 2 - 310, SCREEN_H // 2 - 230)
        self.start(ALARM.format(hour=due.hour, minute=due.minute, image=image))
        # The main window stands where the picture will; out of the way.
        # It opens centred, over both points: every window of that name goes, and the points show
        # the bare desktop before they are read.
        subprocess.run(["xdotool", "search", "--name", "^Tolvane$", "windowminimize", "%@"], env=self.desk.env,
                       check=False)
        bare = self.pixel(5, SCREEN_H - 5)
        self.assertTrue(wait_for(lambda: self.pixel(*centre) == bare and self.pixel(*corner) == bare, 15),
                        "the main window did not go out of the way")
        background = self.pixel(*centre)
        corner_before = self.pixel(*corner)
        wait = (due - datetime.datetime.now()).total_seconds() + 30
        self.assertTrue(wait_for(lambda: self.pixel(*centre) == PICTURE_GREEN, wait, interval=0.2),
                        "the picture did not show")
        self.assertEqual(self.pixel(*corner), corner_before, "a masked-away pixel is not see-through")
        # Between the opaque centre and the clear corner the picture blends with the desktop.
        blended = [self.pixel(centre[0] + dx, centre[1]) for dx in range(150, 320, 10)]
        self.assertTrue(any(p not in (PICTURE_GREEN, background) for p in blended), blended)
        self.desk.run(["xdotool", "mousemove", "--sync", str(centre[0]), str(centre[1]), "click", "1"])
        self.assertTrue(wait_for(lambda: self.pixel(*centre) != PICTURE_GREEN, 15), "a click did not end the alarm")

    @property
    def install_folder(self):
        return os.path.join(self.profile, "AppData", "Local", "Programs", "Tolvane")

    @staticmethod
    def installed_tolvanes():
        return subprocess.run(["pgrep", "-f", r"Programs\\Tolvane\\Tolvane.exe|Programs/Tolvane/Tolvane.exe"],
                              capture_output=True, text=True).stdout.split()

    def install(self, *arguments):
        """Runs an installer or uninstaller silently; gives its exit code."""
        return subprocess.run(["wine", *arguments, "/S"], env=self.env, timeout=300,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

    def installed_and_running(self):
        self.assertTrue(os.path.isfile(INSTALLER), "no installer at %r (cmake --build --target windows_installer)" % INSTALLER)
        self.addCleanup(lambda: subprocess.run(["wineserver", "-k"], env=self.env, check=False))
        self.assertEqual(self.install(INSTALLER), 0)
        self.assertTrue(wait_for(self.installed_tolvanes, 60), "the installer did not start Tolvane")
        return self.installed_tolvanes()

    def test_under_a_german_locale_the_editor_speaks_german_and_shows_24_hour_time(self):
        german = {entry["id"]: entry["strings"].get(0, "") for entry in
                  translations.read_po(os.path.join(os.path.dirname(__file__), "../../po/de.po"))
                  if entry["context"] is None}
        # Wine takes the Windows user's locale, and with it the regional settings, from LANG.
        app = self.start(extra_env=locale_env("de_DE"))
        main = self.desk.window_ids("^Tolvane$")[0]
        self.assertTrue(self.desk.activate(main))
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+n"])
        editor_title = "^%s$" % re.escape(german["Alarm Effect Editor"])
        editor = wait_for(lambda: self.desk.window_ids(editor_title), 30)
        self.assertTrue(editor, "no editor titled %r" % german["Alarm Effect Editor"])
        self.assertTrue(self.desk.activate(editor[0]))
        # What the Time field shows, read as a user would copy it: Tab from field to field.
        shown = None
        for _ in range(20):
            self.desk.run(["xdotool", "key", "--clearmodifiers", "Tab", "ctrl+a", "ctrl+c"])
            text = self.clipboard()
            if re.fullmatch(r"\d{1,2}:\d\d.*", text):
                shown = text
                break
        self.assertIsNotNone(shown, "no field showed a time")
        self.assertRegex(shown, r"^\d\d:\d\d$", "the German editor's time is not on a 24-hour clock")
        self.desk.run(["xdotool", "type", "--delay", "50", "23:59"])
        self.desk.run(["xdotool", "key", "--clearmodifiers", "Return"])  # OK
        self.assertTrue(wait_for(lambda: not self.desk.window_ids(editor_title), 15), "Enter did not close the editor")
        # Alarms are written when the program ends: Ctrl+Q, and Exit in the German warning.
        self.assertTrue(self.desk.activate(main))
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+q"])
        box = wait_for(lambda: self.desk.window_ids("^%s$" % re.escape(german["Exit Tolvane"])), 30)
        self.assertTrue(box, "no German warning on Exit")
        self.assertTrue(self.desk.activate(box[0]))
        self.desk.run(["xdotool", "key", "--clearmodifiers", "Return"])
        self.assertEqual(app.wait(60), 0)
        alarms = os.path.join(self.data, "alarms.xml")

        def saved_times():
            with open(alarms, encoding="utf-8") as f:
                return [(int(h), int(m)) for h, m in re.findall(r'h_start="(\d+)"\s+m_start="(\d+)"', f.read())]
        self.assertTrue(wait_for(lambda: (23, 59) in saved_times(), 30),
                        "the typed 23:59 was not kept: %s" % saved_times())

    def clipboard(self):
        copied = subprocess.run(["xclip", "-o", "-selection", "clipboard"], env=self.desk.env,
                                capture_output=True, text=True, timeout=10)
        return copied.stdout.strip() if copied.returncode == 0 else ""

    def test_the_installer_installs_replaces_a_running_tolvane_and_uninstalls(self):
        folder = self.install_folder
        running = self.installed_and_running()
        for name in ("Tolvane.exe", "tolvane-fetch.exe", "tolvane-relaunch.exe", "Quarrow_WebUpdater.exe",
                     "vemo_system.dll", "Uninstall Tolvane.exe", os.path.join("data", "masks.xml")):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)

        self.assertEqual(self.install(INSTALLER), 0, "installing over a running Tolvane")
        self.assertTrue(wait_for(lambda: self.installed_tolvanes() and self.installed_tolvanes() != running, 60),
                        "the old Tolvane was not replaced by the new one")
        self.assertTrue(os.path.isfile(os.path.join(self.data, "settings.xml")), "the user's files went")

        uninstaller = "C:\\users\\%s\\AppData\\Local\\Programs\\Tolvane\\Uninstall Tolvane.exe" % os.path.basename(self.profile)
        self.assertEqual(self.install(uninstaller), 0)
        self.assertTrue(wait_for(lambda: not os.path.exists(os.path.join(folder, "Tolvane.exe")), 30))
        self.assertTrue(wait_for(lambda: not self.installed_tolvanes(), 30), "the uninstaller left Tolvane running")
        self.assertTrue(os.path.isfile(os.path.join(self.data, "settings.xml")), "the user's files went")

    def test_the_web_updater_installs_a_signed_release_over_the_installed_tolvane(self):
        running = self.installed_and_running()
        # What the update must bring back.
        os.remove(os.path.join(self.install_folder, "tolvane-relaunch.exe"))

        site = os.path.join(self.tmp, "site")
        shutil.rmtree(site, ignore_errors=True)
        os.makedirs(os.path.join(site, "meta"))
        os.makedirs(os.path.join(site, "downloads"))
        # The description lies apart from where Tolvane's own update check looks (meta/), so the
        # Tolvane the update starts, which inherits the updater's site, offers nothing again.
        os.makedirs(os.path.join(site, "releases"))
        shutil.copy(INSTALLER, os.path.join(site, "downloads", "tolvane-1.0-setup.exe"))
        server = start_server(site, [], os.path.join(self.tmp, "requests.log"))
        self.addCleanup(server.stop)
        base = "http://127.0.0.1:%d/" % server.port
        for name, colour in (("release_tolvane.html", PRODUCT_GREEN), ("release_all.html", ALL_BLUE)):
            with open(os.path.join(site, "meta", name), "w", encoding="ascii") as f:
                f.write('<html><body bgcolor="#%02x%02x%02x"><font size="7"><a href="%sreleases/release_tolvane.xml">'
                        'Install Tolvane 1.0</a></font></body></html>' % (*colour, base))
        signed = subprocess.run(["wine", MAKE_RELEASE, "sign", "--installer", windows_path(os.path.join(site, "downloads", "tolvane-1.0-setup.exe")),
                                 "--key", windows_path(TEST_KEY), "--build", "9", "--version", "1.0",
                                 "--link", base + "downloads/tolvane-1.0-setup.exe", "--out", windows_path(os.path.join(site, "releases"))],
                                env=self.env, capture_output=True, text=True, timeout=120, stdin=subprocess.DEVNULL)
        self.assertEqual(signed.returncode, 0, signed.stderr)

        env = dict(self.env, QUARROW_META_URL=base + "meta/")
        updater = subprocess.Popen(["wine", TESTKEY_UPDATER, "-p", "tolvane"], env=env,
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Ended with the installed Tolvane when the prefix is ended.
        self.addCleanup(updater.wait, 30)
        self.addCleanup(subprocess.run, ["wineserver", "-k"], env=self.env, check=False)
        window = wait_for(lambda: self.desk.window_ids("^Web Update - Quarrow$"), 60)
        self.assertTrue(window, "the updater's window did not open")
        x, y, width, height = self.desk.geometry(window[0])
        page = (x + width // 2, y + height - 60)

        def click(dx, dy):
            self.desk.run(["xdotool", "mousemove", "--sync", str(x + dx), str(y + dy), "click", "1"])

        def page_shows(colour):
            return wait_for(lambda: self.pixel(*page) == colour, 30)

        self.assertTrue(page_shows(PRODUCT_GREEN), "the product page did not show")
        click(*SECOND_TAB_POINT)
        self.assertTrue(page_shows(ALL_BLUE), "the second tab did not show all software")
        click(*FIRST_TAB_POINT)
        self.assertTrue(page_shows(PRODUCT_GREEN))
        click(*LINK_POINT)
        success = wait_for(lambda: self.desk.window_ids("^Success$"), 120)
        self.desk.screenshot(os.path.join(os.environ.get("WINE_SHOTS", self.tmp), "updater.png"))
        self.assertTrue(success, "the update did not end in Success")
        self.assertTrue(os.path.isfile(os.path.join(self.install_folder, "tolvane-relaunch.exe")),
                        "the installer did not put the program back")
        self.assertTrue(wait_for(lambda: self.installed_tolvanes() and self.installed_tolvanes() != running, 60),
                        "the updated Tolvane was not started in place of the old one")
        with open(os.path.join(self.tmp, "requests.log"), encoding="ascii") as f:
            self.assertEqual(f.read().split().count("/downloads/tolvane-1.0-setup.exe"), 1)
        # The new Tolvane shows its window; then the box's OK, through the keyboard.
        self.assertTrue(wait_for(lambda: self.desk.window_ids("^Tolvane$"), 60), "the updated Tolvane shows no window")
        self.desk.run(["xdotool", "windowactivate", "--sync", success[0]])
        self.assertTrue(wait_for(lambda: self.desk.active_window() == success[0], 10), "the box cannot be reached")
        self.desk.run(["xdotool", "key", "Return"])
        self.assertEqual(updater.wait(30), 0)


if __name__ == "__main__":
    unittest.main()
