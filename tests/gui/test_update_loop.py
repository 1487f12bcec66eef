"""The whole update loop as a user meets it, on this repository's own releases: build 1 installed
per user with its installer; the maker's site, made by scripts/release, serves build 2; Tolvane 1
asks, Yes, the updater shows the notes, its link installs build 2, "Success"; Tolvane 2 then runs
from the per-user installation with the same alarms, the alarm that fell due while Tolvane was
down rings once, and build 2 is not offered again.

The two releases are made once into TOLVANE_RELEASE_BUILD_DIR (a Release build; the second differs
by its build number only, so it rebuilds little)."""
import datetime
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import time
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tools"))
from desktop import PICTURE_GREEN, Desktop, forget_fake_clock, wait_for  # noqa: E402
from loopback_http_server import start_server  # noqa: E402
from test_webupdater import LINK_POINT, PAGE_POINT, PRODUCT_GREEN, page  # noqa: E402

ROOT = os.path.abspath(os.path.join(os.path.dirname(__file__), "..", ".."))
RELEASE_BUILD_DIR = os.environ.get("TOLVANE_RELEASE_BUILD_DIR", os.path.join(ROOT, "build", "release-loop"))
KEY = os.path.join(ROOT, "tests", "fixtures", "webupdater", "test_update_key.pem")
# The releases name this site; the test serves them on a port of its own and points the links there.
MADE_FOR = "http://127.0.0.1:9"

ALARM = ('<alarm version="1" name="During the update" desc="" type="clock" h_start="{hour}" m_start="{minute}" '
         's_start="0" h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="{image}" mask="" fade_in="0" display="2" fade_out="0"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')


def make_release(build, out):
    notes = os.path.join(out + "-notes.html")
    with open(notes, "w") as f:
        f.write("<p>Build %d.</p>\n" % build)
    subprocess.run([os.path.join(ROOT, "scripts", "release"), "--build", str(build), "--key", KEY,
                    "--site-url", MADE_FOR, "--notes", notes, "--out", out, "--build-dir", RELEASE_BUILD_DIR, "--platforms", "linux",
                    "--date", "2026-12-01"], check=True, stdout=subprocess.DEVNULL)


def is_green(pixel):
    return all(abs(a - b) < 24 for a, b in zip(pixel, PICTURE_GREEN))


class UpdateLoop(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.mkdtemp(prefix="tolvane-loop-")
        cls.releases = {build: os.path.join(cls.tmp, "site-%d" % build) for build in (1, 2)}
        for build, out in cls.releases.items():
            make_release(build, out)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.tmp, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tolvane-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.data = os.path.join(self.home, ".config", "Tolvane")
        os.makedirs(self.data)
        self.program = os.path.join(self.home, ".local", "lib", "tolvane", "Tolvane")

    def installer_of(self, build):
        downloads = os.path.join(self.releases[build], "downloads")
        return os.path.join(downloads, next(n for n in os.listdir(downloads) if n.endswith(".run")))

    def serve(self, build):
        """The site of that release, its links pointed at this server, with notes pages the test
        can click; gives the server."""
        site = os.path.join(self.home, "site")
        shutil.copytree(self.releases[build], site)
        self.requests = os.path.join(self.home, "requests.log")
        server = start_server(site, [], self.requests)
        self.addCleanup(server.stop)
        base = "http://127.0.0.1:%d" % server.port
        description = os.path.join(site, "meta", "release_tolvane.xml")
        with open(description) as f:
            text = f.read()
        # The signature covers the installer (size, digests, name), not the address it lies at.
        with open(description, "w") as f:
            f.write(text.replace(MADE_FOR, base))
        for name, colour in (("release_tolvane.html", PRODUCT_GREEN), ("release_all.html", (0x30, 0x50, 0xD0))):
            with open(os.path.join(site, "meta", name), "w") as f:
                f.write(page(colour, base + "/meta/release_tolvane.xml", base + "/notes.html"))
        return base

    def window(self, name):
        return self.desk.window_ids(name)

    def answer(self, caption, keys):
        box = wait_for(lambda: self.window("^%s$" % caption), 20)
        if not box:
            self.desk.screenshot(os.path.join(self.home, "..", "loop-failure.png"))
        self.assertTrue(box, '"%s" did not appear; the programs printed: %s' % (caption, self.printed()))
        self.desk.run(["xdotool", "windowactivate", "--sync", box[0], "key"] + keys)

    def test_build_1_updates_itself_to_build_2_and_an_alarm_due_meanwhile_rings_once(self):
        installed = subprocess.run(["sh", self.installer_of(1)], env={"HOME": self.home, "PATH": os.environ["PATH"]},
                                   capture_output=True, text=True)
        self.assertEqual(installed.returncode, 0, installed.stderr)
        base = self.serve(2)

        # The program's clock starts 15 s before a minute; an alarm is due in that minute, which
        # passes while Tolvane is down for the update.
        now = datetime.datetime.now()
        start = (now + datetime.timedelta(minutes=2)).replace(second=45, microsecond=0)
        due = start + datetime.timedelta(seconds=15)
        offset = int((start - now).total_seconds())
        image = os.path.join(self.home, "green.png")
        subprocess.run(["convert", "-size", "320x240", "xc:#%02X%02X%02X" % PICTURE_GREEN, image], check=True)
        with open(os.path.join(self.data, "alarms.xml"), "w") as f:
            f.write("<alarms>" + ALARM.format(hour=due.hour, minute=due.minute, image=image) + "</alarms>")

        faketime = glob.glob("/usr/lib/*/faketime/libfaketime.so.1")[0]
        with Desktop() as self.desk:
            env = dict(self.desk.env, HOME=self.home, XDG_CONFIG_HOME=os.path.join(self.home, ".config"),
                       QUARROW_META_URL=base + "/meta/", LD_PRELOAD=faketime, FAKETIME="+%ds" % offset,
                       FAKETIME_DONT_FAKE_MONOTONIC="1")
            with open(os.path.join(self.home, "tolvane.out"), "w") as log:
                first = subprocess.Popen([self.program], env=env, cwd=self.home, stdout=log, stderr=subprocess.STDOUT)
            self.addCleanup(subprocess.run, ["pkill", "-9", "-f", self.program])
            self.addCleanup(subprocess.run, ["pkill", "-9", "-f", "_temp_Quarrow_WebUpdater"])
            # The Tolvane that comes back runs under tolvane-watch, which would start it again after
            # the kill above: the watcher is ended first (it passes SIGTERM on and ends for good).
            self.addCleanup(subprocess.run, ["pkill", "-TERM", "-f", os.path.join(os.path.dirname(self.program),
                                                                               "tolvane-watch")])
            self.answer("Updates Detected", ["alt+y"])
            self.assertEqual(first.wait(20), 0)
            forget_fake_clock(first)

            updater = wait_for(lambda: self.window("^Web Update - Quarrow$"), 20)
            self.assertTrue(updater, "the web updater did not open")
            # It opens centred, where the alarm's picture would show: moved aside, the screen's centre
            # tells whether the alarm rang.
            self.desk.run(["xdotool", "windowmove", "--sync", updater[0], "0", "0"])
            self.assertTrue(wait_for(lambda: tuple(self.desk.grab(*self.outer(updater[0], PAGE_POINT), 1, 1))
                                     == PRODUCT_GREEN, 15), "the updater does not show the release notes")
            # Tolvane stays down until the alarm's minute has passed.
            while datetime.datetime.now() + datetime.timedelta(seconds=offset) < due + datetime.timedelta(seconds=3):
                time.sleep(0.2)
            self.assertFalse(is_green(tuple(self.desk.grab(960, 540, 1, 1))), "the alarm rang while Tolvane was down")
            self.desk.run(["xdotool", "mousemove", "--window", updater[0], str(LINK_POINT[0]), str(LINK_POINT[1]),
                           "click", "1"])
            self.answer("Success", ["Return"])
            answered = time.monotonic()

            # Build 2 comes back from the per-user installation, and rings what it missed.
            back = wait_for(lambda: self.window("^Tolvane$"), 20, interval=0.01)
            self.assertTrue(back, "Tolvane did not come back")
            # A figure for the record, not a test of speed.
            print("\nfrom Success answered to the new main window: %.2f s" % (time.monotonic() - answered))
            self.assertTrue(wait_for(lambda: is_green(tuple(self.desk.grab(960, 540, 1, 1))), 30, interval=0.2),
                            "the alarm that fell due during the update did not ring")
            pid = int(self.desk.run(["xdotool", "getwindowpid", back[0]]).strip())
            self.assertEqual(os.readlink("/proc/%d/exe" % pid), os.path.realpath(self.program))
            version = subprocess.run([os.path.join(os.path.dirname(self.program), "tolvane-fetch"), "--version"],
                                     capture_output=True, text=True).stdout
            self.assertIn("(build 2)", version)
            with open(os.path.join(self.data, "alarms.xml")) as f:
                self.assertIn('name="During the update"', f.read())
            # It rang once: the picture goes and does not come back.
            self.assertTrue(wait_for(lambda: not is_green(tuple(self.desk.grab(960, 540, 1, 1))), 15, interval=0.2))
            # Build 2 asked the server too, and is not offered build 2.
            self.assertTrue(wait_for(lambda: self.requested().count("/meta/release_tolvane.xml") >= 2, 15))
            self.assertFalse(wait_for(lambda: self.window("^Updates Detected$"), 3), "build 2 was offered again")
            self.assertFalse(wait_for(lambda: is_green(tuple(self.desk.grab(960, 540, 1, 1))), 3, interval=0.2),
                             "the missed alarm rang twice")

    def requested(self):
        with open(self.requests) as f:
            return f.read()

    def printed(self):
        try:
            with open(os.path.join(self.home, "tolvane.out"), errors="replace") as f:
                return f.read()[-3000:]
        except OSError:
            return "(nothing)"

    def outer(self, window, point):
        geometry = dict(line.split("=", 1) for line in
                        self.desk.run(["xdotool", "getwindowgeometry", "--shell", window]).split())
        return int(geometry["X"]) + point[0], int(geometry["Y"]) + point[1]


if __name__ == "__main__":
    unittest.main(verbosity=2)
