"""The Windows build's Tolvane.exe under Wine on the test desktop (openbox, picom, trayer): it
starts with its main window and its icon in the tray, keeps the user's files in %APPDATA%, a
second start ends at once, and a due alarm's picture shows with per-pixel alpha until a click
ends it. The installer installs for the user alone, replaces a running Tolvane and uninstalls."""
import datetime
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import PICTURE_GREEN, SCREEN_H, SCREEN_W, Desktop, wait_for  # noqa: E402

WINDOWS_APP_DIR = os.environ.get("TOLVANE_WINDOWS_APP_DIR", "")
INSTALLER = os.environ.get("TOLVANE_WINDOWS_INSTALLER", "")
ALARM = ('<alarm version="1" name="Wine" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="Soft Circle" fade_in="0" display="60" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')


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

    def start(self, alarms=""):
        shutil.rmtree(self.data, ignore_errors=True)
        os.makedirs(self.data)
        with open(os.path.join(self.data, "alarms.xml"), "w", encoding="utf-8") as f:
            f.write("<alarms>" + alarms + "</alarms>")
        env = dict(self.env, QUARROW_META_URL="http://127.0.0.1:9/meta/")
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
        subprocess.run(["xdotool", "search", "--name", "^Tolvane$", "windowminimize"], env=self.desk.env, check=False)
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

    def test_the_installer_installs_replaces_a_running_tolvane_and_uninstalls(self):
        self.assertTrue(os.path.isfile(INSTALLER), "no installer at %r (cmake --build --target windows_installer)" % INSTALLER)
        folder = os.path.join(self.profile, "AppData", "Local", "Programs", "Tolvane")

        def tolvane_processes():
            return subprocess.run(["pgrep", "-f", r"Programs\\Tolvane\\Tolvane.exe|Programs/Tolvane/Tolvane.exe"],
                                  capture_output=True, text=True).stdout.split()

        def install(*arguments):
            return subprocess.run(["wine", *arguments, "/S"], env=self.env, timeout=300,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL).returncode

        self.addCleanup(lambda: subprocess.run(["wineserver", "-k"], env=self.env, check=False))
        self.assertEqual(install(INSTALLER), 0)
        for name in ("Tolvane.exe", "tolvane-fetch.exe", "tolvane-relaunch.exe", "Quarrow_WebUpdater.exe",
                     "vemo_system.dll", "Uninstall Tolvane.exe", os.path.join("data", "masks.xml")):
            self.assertTrue(os.path.isfile(os.path.join(folder, name)), name)
        self.assertTrue(wait_for(tolvane_processes, 60), "the installer did not start Tolvane")
        running = tolvane_processes()

        self.assertEqual(install(INSTALLER), 0, "installing over a running Tolvane")
        self.assertTrue(wait_for(lambda: tolvane_processes() and tolvane_processes() != running, 60),
                        "the old Tolvane was not replaced by the new one")
        self.assertTrue(os.path.isfile(os.path.join(self.data, "settings.xml")), "the user's files went")

        uninstaller = "C:\\users\\%s\\AppData\\Local\\Programs\\Tolvane\\Uninstall Tolvane.exe" % os.path.basename(self.profile)
        self.assertEqual(install(uninstaller), 0)
        self.assertTrue(wait_for(lambda: not os.path.exists(os.path.join(folder, "Tolvane.exe")), 30))
        self.assertTrue(wait_for(lambda: not tolvane_processes(), 30), "the uninstaller left Tolvane running")
        self.assertTrue(os.path.isfile(os.path.join(self.data, "settings.xml")), "the user's files went")


if __name__ == "__main__":
    unittest.main()
