"""Quarrow_WebUpdater as a user sees it, on its own Xvfb desktop against a loopback server:
the tabs for each command line, the fallback page, and a release link that downloads, checks
and runs an installer, with its Cancel and its refusal of a tampered installer; and a build of
the updater with the test update key, running a release made by make_release and refusing
one that the maker's key does not vouch for."""
import hashlib
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "../../tools"))
from desktop import (APP_DIR, SCREEN_H, SCREEN_W, Desktop, layout_audit_problems, output_of, stop,  # noqa: E402
                     wait_for)
from loopback_http_server import start_server  # noqa: E402

PRODUCT_GREEN = (0x20, 0xC0, 0x40)
ALL_BLUE = (0x30, 0x50, 0xD0)
WHITE = (0xFF, 0xFF, 0xFF)
# Where the page shows its background (below its top link) and where the link is, in the
# window's coordinates; and the second tab's label.
PAGE_POINT = (320, 400)
LINK_POINT = (80, 75)
NOTES_LINK_POINT = (40, 106)
SECOND_TAB_POINT = (170, 14)

# The updater built with the committed test key, the maker's release tool and that key's
# private half (all given by the test build).
TESTKEY_UPDATER = os.environ.get("QUARROW_TESTKEY_UPDATER", "")
MAKE_RELEASE = os.environ.get("MAKE_RELEASE", "")
TEST_KEY = os.path.join(os.environ.get("TOLVANE_FIXTURES", ""), "webupdater", "test_update_key.pem")

INSTALLER = """#!/bin/sh
# Tolvane installer stand-in: leaves a marker and succeeds.
echo installed > "{marker}"
exit 0
"""

# An installer that runs until the test lets it finish.
WAITING_INSTALLER = """#!/bin/sh
echo started > "{marker}"
while [ ! -e "{marker}.go" ]; do sleep 0.05; done
exit 0
"""


def page(colour, link, notes_link):
    hex_colour = "#%02x%02x%02x" % colour
    # The release link ends in a blank, which the link rule allows.
    return (f'<html><body bgcolor="{hex_colour}"><font size="7"><a href="{link} ">Install Tolvane 1.1</a>'
            f'</font><p><a href="{notes_link}">Release notes</a></p></body></html>')


# Stands in for the desktop's browser launcher: notes the address it was asked to open.
FAKE_BROWSER = """#!/bin/sh
echo "$1" >> "{record}"
"""


class WebUpdater(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=False, tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="webupdater-gui-")
        self.addCleanup(shutil.rmtree, self.tmp, True)
        self.root = os.path.join(self.tmp, "site")
        self.config = os.path.join(self.tmp, "config")
        self.folder = os.path.join(self.config, "QuarrowWebUpdater")
        self.marker = os.path.join(self.tmp, "installed")
        os.makedirs(os.path.join(self.root, "meta"))
        os.makedirs(self.config)

    def serve(self, rules=(), installer=None, signature=None):
        """Publishes the two pages, a release description and its installer."""
        installer = installer if installer is not None else INSTALLER.format(marker=self.marker)
        with open(os.path.join(self.root, "setup.sh"), "w", encoding="ascii") as f:
            f.write(installer)
        self.server = start_server(self.root, rules, os.path.join(self.tmp, "requests.log"))
        self.addCleanup(self.server.stop)
        base = f"http://127.0.0.1:{self.server.port}/"
        link = base + "meta/release_tolvane.xml"
        self.notes = base + "notes.html"
        self.write("meta/release_tolvane.html", page(PRODUCT_GREEN, link, self.notes))
        self.write("meta/release_all.html", page(ALL_BLUE, link, self.notes))
        digest = signature or hashlib.md5(installer.encode()).hexdigest()
        self.write("meta/release_tolvane.xml", f"""<?xml version="1.0"?>
<quarrow><release><build value="7"/><version value="1.1"/><date value="2026-12-01"/>
<download_link value="{base}setup.sh"/><size value="{len(installer)}"/><filename value="tolvane_setup.sh"/>
<signature value="{digest}"/><pad_file value=""/><description value="Tolvane 1.1"/></release></quarrow>
""")

    def write(self, name, text):
        with open(os.path.join(self.root, name), "w", encoding="ascii") as f:
            f.write(text)

    def requests(self):
        with open(os.path.join(self.tmp, "requests.log"), encoding="ascii") as f:
            return f.read().split()

    def start(self, *args, program=None, extra_env=None):
        bin_dir = os.path.join(self.tmp, "bin")
        os.makedirs(bin_dir, exist_ok=True)
        self.browser_record = os.path.join(self.tmp, "browser.txt")
        with open(os.path.join(bin_dir, "xdg-open"), "w", encoding="ascii") as f:
            f.write(FAKE_BROWSER.format(record=self.browser_record))
        os.chmod(os.path.join(bin_dir, "xdg-open"), 0o755)
        env = dict(self.desk.env, XDG_CONFIG_HOME=self.config, TOLVANE_ABORT_ON_ASSERT="1",
                   QUARROW_META_URL=f"http://127.0.0.1:{self.server.port}/meta/",
                   PATH=bin_dir + os.pathsep + self.desk.env.get("PATH", ""))
        env.update(extra_env or {})
        log = open(os.path.join(self.tmp, "updater-out.txt"), "wb")
        app = subprocess.Popen([program or os.path.join(APP_DIR, "Quarrow_WebUpdater"), *args], env=env,
                               cwd=self.tmp, stdout=log, stderr=subprocess.STDOUT)
        log.close()
        app.output_path = log.name
        # Runs after the program has been stopped (cleanups run last first).
        self.addCleanup(self.assert_no_toolkit_warnings, app)
        self.addCleanup(stop, app)
        return app

    def assert_no_toolkit_warnings(self, app):
        warnings = [line for line in output_of(app).splitlines()
                    if any(kind in line for kind in ("Gtk-CRITICAL", "Gtk-WARNING", "GLib-GObject-CRITICAL",
                                                     "GLib-CRITICAL"))]
        self.assertEqual(warnings, [], "the toolkit warned on the error output")

    def x(self, argv):
        """Runs an X tool on the test desktop. Bounded: `import` of a window that has gone, or a
        --sync wait on one, would otherwise wait for ever."""
        try:
            return subprocess.run(argv, env=self.desk.env, capture_output=True, text=True, timeout=20).stdout
        except subprocess.TimeoutExpired:
            return ""

    def find(self, title, timeout=20):
        """The id of the visible window with exactly this title, once it is there."""
        found = wait_for(lambda: self.x(["xdotool", "search", "--onlyvisible", "--name",
                                                f"^{title}$"]).split(), timeout)
        return found[0] if found else None

    def main_window(self, app):
        window = self.find("Web Update - Quarrow")
        self.assertIsNotNone(window, "the updater's window did not open: " + output_of(app))
        return window

    def pixel(self, window, point):
        text = self.x(["import", "-window", window, "-crop", f"1x1+{point[0]}+{point[1]}", "-depth", "8",
                              "txt:-"])
        colour = text.split("#")[-1].split()[0] if "#" in text else ""
        return tuple(int(colour[i:i + 2], 16) for i in (0, 2, 4)) if len(colour) >= 6 else None

    def page_shows(self, window, colour, timeout=10):
        return wait_for(lambda: self.pixel(window, PAGE_POINT) == colour, timeout)

    def click(self, window, point):
        self.x(["xdotool", "mousemove", "--window", window, str(point[0]), str(point[1]),
                       "click", "1"])

    def press(self, window, key):
        self.x(["xdotool", "windowactivate", "--sync", window, "key", key])

    def inner_size(self, window):
        return self.desk.geometry(window)[2:]

    def outer_rect(self, window):
        """The window's rectangle on the screen with the frame the window manager adds: x, y,
        width, height; None until the frame is known."""
        x, y, width, height = self.desk.geometry(window)
        extents = self.x(["xprop", "-id", window, "_NET_FRAME_EXTENTS"]).partition("=")[2]
        if not extents.strip():
            return None
        left, right, top, bottom = (int(v) for v in extents.split(","))
        return x - left, y - top, width + left + right, height + top + bottom

    def work_area(self):
        """The screen's area for windows (without panels): x, y, width, height."""
        values = self.x(["xprop", "-root", "_NET_WORKAREA"]).partition("=")[2].split(",")
        return tuple(int(v) for v in values[:4]) if len(values) >= 4 else (0, 0, SCREEN_W, SCREEN_H)

    def folder_entries(self):
        return sorted(os.listdir(self.folder)) if os.path.isdir(self.folder) else []

    # ---- the window and its tabs ----

    def test_without_a_product_only_all_software_updates_is_shown(self):
        self.serve()
        app = self.start()
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, ALL_BLUE))
        self.click(window, SECOND_TAB_POINT)  # no second tab: nothing changes
        self.assertTrue(self.page_shows(window, ALL_BLUE))
        self.assertEqual(self.requests(), ["/meta/release_all.html"])
        self.assertEqual(self.inner_size(window), (640, 600))
        self.assertEqual(self.folder_entries(), [])
        self.assertEqual(os.stat(self.folder).st_mode & 0o777, 0o700)

    def test_a_product_adds_product_updates_in_front_also_from_a_copy_elsewhere(self):
        # Tolvane starts a copy of the program from its data folder, with nothing beside it.
        copy = os.path.join(self.tmp, "data", "_temp_Quarrow_WebUpdater")
        os.makedirs(os.path.dirname(copy))
        shutil.copy2(os.path.join(APP_DIR, "Quarrow_WebUpdater"), copy)
        self.serve()
        app = self.start("-p", "tolvane", program=copy)
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.desk.screenshot(os.path.join(os.environ.get("WEBUPDATER_SHOTS", self.tmp), "two_tabs.png"))
        self.click(window, SECOND_TAB_POINT)
        self.assertTrue(self.page_shows(window, ALL_BLUE))
        self.assertEqual(sorted(self.requests()), ["/meta/release_all.html", "/meta/release_tolvane.html"])

    def test_the_version_switch_shows_version_check_before_the_window(self):
        self.serve()
        app = self.start("-v", "-p", "tolvane")
        box = self.find("Version Check")
        self.assertIsNotNone(box, output_of(app))
        self.assertEqual(self.x(["xdotool", "search", "--onlyvisible", "--name", "^Web Update - Quarrow$"]),
                         "")
        self.press(box, "Return")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))

    def test_an_undeclared_switch_shows_the_usage_and_no_window(self):
        self.serve()
        app = self.start("-x")
        self.assertEqual(app.wait(20), 2)
        self.assertIn("Unknown option 'x'", output_of(app))
        self.assertIn("Usage:", output_of(app))
        self.assertEqual(self.x(["xdotool", "search", "--onlyvisible", "--name", "."]).split(), [])
        self.assertEqual(self.requests(), [])

    def test_a_server_error_on_the_product_page_shows_the_fallback_there(self):
        self.serve(rules=["/meta/release_tolvane.html=status:500"])
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, WHITE))
        self.desk.screenshot(os.path.join(os.environ.get("WEBUPDATER_SHOTS", self.tmp), "fallback.png"))
        self.click(window, SECOND_TAB_POINT)
        self.assertTrue(self.page_shows(window, ALL_BLUE))

    def test_closing_the_window_or_esc_ends_the_program_with_status_zero(self):
        for key in ("alt+F4", "Escape"):
            with self.subTest(key):
                self.serve()
                app = self.start("-p", "tolvane")
                window = self.main_window(app)
                self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
                # The keys reach the window whatever has the focus in it: here the second tab.
                self.click(window, SECOND_TAB_POINT)
                self.assertTrue(self.page_shows(window, ALL_BLUE))
                self.press(window, key)
                self.assertEqual(app.wait(20), 0)

    def test_ctrl_page_keys_turn_the_tabs_from_the_page(self):
        self.serve()
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, PAGE_POINT)  # the keyboard focus in the page, not on the tabs
        for key, colour in (("ctrl+Next", ALL_BLUE), ("ctrl+Next", PRODUCT_GREEN), ("ctrl+Prior", ALL_BLUE),
                            ("ctrl+Prior", PRODUCT_GREEN)):
            self.press(window, key)
            self.assertTrue(self.page_shows(window, colour), "after %s" % key)

    def test_the_window_opens_centred_and_whole_at_every_scale(self):
        """Centred on the work area once it has its size, inside the screen, and nothing in it
        clipped, at scale 1 and 2 and with texts 40% larger."""
        for scale in ({"GDK_SCALE": "1"}, {"GDK_SCALE": "2"}, {"GDK_DPI_SCALE": "1.4"}):
            with self.subTest(scale):
                self.serve()
                audit = os.path.join(self.tmp, "audit-%s.txt" % "-".join(scale.values()))
                app = self.start("-p", "tolvane", extra_env=dict(scale, TOLVANE_LAYOUT_AUDIT=audit))
                window = self.main_window(app)
                self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
                area_x, area_y, area_width, area_height = self.work_area()
                rect = None

                def centred():
                    nonlocal rect
                    rect = self.outer_rect(window)
                    return rect is not None and (abs(rect[0] + rect[2] / 2 - (area_x + area_width / 2)) <= 1
                                                 and abs(rect[1] + rect[3] / 2 - (area_y + area_height / 2)) <= 1)
                self.assertTrue(wait_for(centred, 10), "not centred on the work area %s: %s" % (
                    self.work_area(), rect))
                x, y, width, height = rect
                self.assertTrue(x >= area_x and y >= area_y and x + width <= area_x + area_width
                                and y + height <= area_y + area_height, "the window does not fit: %s" % (rect,))
                self.assertEqual(layout_audit_problems(audit, "Web Update - Quarrow"), [])
                self.desk.screenshot(os.path.join(os.environ.get("WEBUPDATER_SHOTS", self.tmp),
                                                  "window-%s.png" % "-".join(scale.values())))
                stop(app)

    def test_a_link_to_another_page_opens_the_browser(self):
        self.serve()
        app = self.start()
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, ALL_BLUE))
        self.click(window, NOTES_LINK_POINT)
        self.assertTrue(wait_for(lambda: os.path.exists(self.browser_record), 20), "no browser was started")
        with open(self.browser_record, encoding="ascii") as f:
            self.assertEqual(f.read().split(), [self.notes])
        self.assertTrue(self.page_shows(window, ALL_BLUE), "the page itself must not navigate")
        self.assertNotIn("/notes.html", self.requests())

    # ---- updates ----

    def test_a_release_link_downloads_checks_and_runs_the_installer(self):
        # Slow enough that the progress dialog can be seen.
        self.serve(rules=["/setup.sh=slow:40"])
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, LINK_POINT)
        progress = self.find("Downloading File...")
        self.assertIsNotNone(progress, "no progress dialog")
        self.desk.screenshot(os.path.join(os.environ.get("WEBUPDATER_SHOTS", self.tmp), "progress.png"))
        success = self.find("Success", timeout=30)
        self.assertIsNotNone(success, output_of(app))
        self.assertTrue(os.path.exists(self.marker), "the installer did not run")
        self.assertEqual(self.folder_entries(), [], "the installer must be removed after its run")
        self.press(success, "Return")
        self.assertEqual(app.wait(20), 0)
        self.assertEqual(self.requests().count("/setup.sh"), 1)

    def test_while_the_installer_runs_the_window_is_disabled_and_still_painted(self):
        self.serve(installer=WAITING_INSTALLER.format(marker=self.marker))
        # Whatever happens, the installer is let go before the folders go away.
        self.addCleanup(lambda: open(self.marker + ".go", "w").close())
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, LINK_POINT)
        self.assertTrue(wait_for(lambda: os.path.exists(self.marker), 20), "the installer did not start")
        # A close request to the disabled window is refused; hidden and shown again, the window
        # repaints itself, which only an event loop that is still running does.
        self.press(window, "alt+F4")
        self.x(["xdotool", "windowminimize", "--sync", window])
        self.x(["xdotool", "windowmap", "--sync", window])
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN), "the window was not repainted")
        self.assertIsNone(app.poll(), "the window must refuse to close while the installer runs")
        open(self.marker + ".go", "w").close()
        success = self.find("Success")
        self.assertIsNotNone(success, output_of(app))
        self.press(success, "Return")
        self.assertEqual(app.wait(20), 0)

    def test_cancel_during_a_slow_download_stops_it_and_leaves_no_file(self):
        self.serve(rules=["/setup.sh=slow:4"])
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, LINK_POINT)
        progress = self.find("Downloading File...")
        self.assertIsNotNone(progress, "no progress dialog")
        self.assertTrue(wait_for(lambda: any(name.startswith(".tolvane_setup.sh") for name in self.folder_entries()),
                                 10), "the download did not start")
        # The Cancel button sits in the dialog's bottom right corner.
        width, height = (int(v) for v in self.x(["xdotool", "getwindowgeometry", progress])
                         .split("Geometry: ")[1].split()[0].split("x"))
        self.click(progress, (width - 63, height - 26))
        error = self.find("Download Error")
        self.assertIsNotNone(error, output_of(app))
        self.assertEqual(self.folder_entries(), [])
        self.assertFalse(os.path.exists(self.marker))
        self.press(error, "Return")
        self.assertIsNotNone(self.find("Web Update - Quarrow"))
        self.assertIsNone(app.poll(), "the updater must stay open")

    def test_a_tampered_installer_is_refused_and_removed(self):
        self.serve(signature=hashlib.md5(b"the published installer").hexdigest())
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, LINK_POINT)
        error = self.find("Download Error")
        self.assertIsNotNone(error, output_of(app))
        self.desk.screenshot(os.path.join(os.environ.get("WEBUPDATER_SHOTS", self.tmp), "refused.png"))
        self.assertEqual(self.folder_entries(), [])
        self.assertFalse(os.path.exists(self.marker))
        self.assertEqual(self.requests().count("/setup.sh"), 1)
        self.press(error, "Return")
        self.assertIsNone(app.poll(), "the updater must stay open")

    def test_a_network_failure_offers_retry_which_tries_again(self):
        cases = [
            ("the release description fails", "/meta/release_tolvane.xml=status:500", 1),
            ("the installer fails", "/setup.sh=status:503", 2),
        ]
        for what, rule, installer_requests in cases:
            with self.subTest(what):
                self.serve(rules=[rule])
                app = self.start("-p", "tolvane")
                window = self.main_window(app)
                self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
                self.click(window, LINK_POINT)
                error = self.find("Download Error")
                self.assertIsNotNone(error, output_of(app))
                self.desk.screenshot(os.path.join(os.environ.get("WEBUPDATER_SHOTS", self.tmp), "retry.png"))
                self.assertFalse(os.path.exists(self.marker))
                self.server.rules.clear()  # the server works again
                self.press(error, "Return")  # Retry is the box's default button
                success = self.find("Success", timeout=30)
                self.assertIsNotNone(success, output_of(app))
                self.assertTrue(os.path.exists(self.marker), "the installer did not run")
                self.assertEqual(self.requests().count("/meta/release_tolvane.xml"), 2)
                self.assertEqual(self.requests().count("/setup.sh"), installer_requests)
                self.press(success, "Return")
                self.assertEqual(app.wait(20), 0)
                os.remove(self.marker)

    def test_cancel_in_the_retry_box_leaves_the_window_open(self):
        self.serve(rules=["/meta/release_tolvane.xml=status:500"])
        app = self.start("-p", "tolvane")
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, LINK_POINT)
        error = self.find("Download Error")
        self.assertIsNotNone(error, output_of(app))
        self.server.rules.clear()
        self.press(error, "Escape")
        self.assertTrue(wait_for(lambda: not self.x(["xdotool", "search", "--onlyvisible", "--name",
                                                     "^Download Error$"]).split(), 10))
        self.assertIsNotNone(self.find("Web Update - Quarrow"))
        self.assertIsNone(app.poll(), "the updater must stay open")
        self.assertEqual(self.requests().count("/meta/release_tolvane.xml"), 1, "Cancel must not try again")

    # ---- signed updates, with the updater built with the test key ----

    def make_release(self, *args):
        result = subprocess.run([MAKE_RELEASE, *args], capture_output=True, text=True, timeout=60)
        self.assertEqual(result.returncode, 0, result.stderr)
        return result.stdout

    def publish_signed(self, key):
        """Replaces the served description with the one make_release writes for setup.sh."""
        self.make_release("sign", "--installer", os.path.join(self.root, "setup.sh"), "--key", key,
                          "--build", "7", "--version", "1.1",
                          "--link", f"http://127.0.0.1:{self.server.port}/setup.sh",
                          "--out", os.path.join(self.root, "meta"))

    def click_release_link(self, app):
        window = self.main_window(app)
        self.assertTrue(self.page_shows(window, PRODUCT_GREEN))
        self.click(window, LINK_POINT)

    def test_an_updater_with_a_key_runs_a_release_made_by_make_release(self):
        self.serve()
        self.publish_signed(TEST_KEY)
        app = self.start("-p", "tolvane", program=TESTKEY_UPDATER)
        self.click_release_link(app)
        success = self.find("Success", timeout=30)
        self.assertIsNotNone(success, output_of(app))
        self.assertTrue(os.path.exists(self.marker), "the installer did not run")
        self.assertEqual(self.folder_entries(), [])
        self.press(success, "Return")
        self.assertEqual(app.wait(20), 0)

    def test_an_updater_with_a_key_refuses_what_the_key_does_not_vouch_for(self):
        self.serve()
        published = INSTALLER.format(marker=self.marker)
        other_key = os.path.join(self.tmp, "other.pem")
        self.make_release("keygen", other_key)

        def flip_one_byte_and_fix_the_digests():
            # Whoever controls the server changes the installer and the digests beside it.
            tampered = published.replace("stand-in", "stand-In")
            self.write("setup.sh", tampered)
            path = os.path.join(self.root, "meta", "release_tolvane.xml")
            with open(path, encoding="ascii") as f:
                text = f.read()
            text = text.replace(hashlib.md5(published.encode()).hexdigest(), hashlib.md5(tampered.encode()).hexdigest())
            text = text.replace(hashlib.sha256(published.encode()).hexdigest(),
                                hashlib.sha256(tampered.encode()).hexdigest())
            with open(path, "w", encoding="ascii") as f:
                f.write(text)

        cases = [
            ("one byte changed", TEST_KEY, flip_one_byte_and_fix_the_digests),
            ("signed with another key", other_key, lambda: None),
        ]
        for what, key, change in cases:
            with self.subTest(what):
                self.write("setup.sh", published)
                self.publish_signed(key)
                change()
                app = self.start("-p", "tolvane", program=TESTKEY_UPDATER)
                self.click_release_link(app)
                error = self.find("Download Error", timeout=30)
                self.assertIsNotNone(error, output_of(app))
                self.assertEqual(self.folder_entries(), [], "a refused installer must not stay on disk")
                self.assertFalse(os.path.exists(self.marker), "a refused installer must not run")
                self.assertIn("installer refused: the \"ed25519_v2\" signature does not verify", output_of(app))
                self.press(error, "Return")
                self.assertIsNone(app.poll(), "the updater must stay open")
                stop(app)


    def test_the_installed_build_on_the_command_line_decides_with_the_product(self):
        # The description make_release writes is signed for tolvane, build 7.
        cases = [
            ("the installed build is below", ("-p", "tolvane", "--installed-build", "6"), None),
            ("the same build is installed", ("-p", "tolvane", "-b", "7"),
             "installer refused: the release's build is not above the installed build "
             "(the release's is 7, the installed 7)"),
            ("started for another product", ("-p", "quarrow-clock", "-b", "1"),
             "installer refused: the release is signed for another product"),
        ]
        for what, args, refusal in cases:
            with self.subTest(what):
                self.serve()
                self.publish_signed(TEST_KEY)
                if args[1] != "tolvane":
                    # The other product's page offers the same release link.
                    shutil.copy(os.path.join(self.root, "meta", "release_tolvane.html"),
                                os.path.join(self.root, "meta", f"release_{args[1]}.html"))
                app = self.start(*args, program=TESTKEY_UPDATER)
                self.click_release_link(app)
                if refusal is None:
                    success = self.find("Success", timeout=30)
                    self.assertIsNotNone(success, output_of(app))
                    self.assertTrue(os.path.exists(self.marker), "the installer did not run")
                    self.press(success, "Return")
                    self.assertEqual(app.wait(20), 0)
                    os.remove(self.marker)
                else:
                    error = self.find("Download Error", timeout=30)
                    self.assertIsNotNone(error, output_of(app))
                    self.assertFalse(os.path.exists(self.marker), "a refused installer must not run")
                    self.assertEqual(self.folder_entries(), [], "a refused installer must not stay on disk")
                    self.assertIn(refusal, output_of(app))
                    self.press(error, "Return")
                    stop(app)


class CommandLine(unittest.TestCase):
    """What the command line answers without a window: on the standard outputs, before the
    toolkit starts, so without any display at all."""

    def run_updater(self, *args):
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}
        return subprocess.run([os.path.join(APP_DIR, "Quarrow_WebUpdater"), *args], env=env, capture_output=True,
                              text=True, timeout=30)

    def test_help_and_version_print_on_standard_output(self):
        for args in (("--help",), ("-h",), ("-p", "tolvane", "--help")):
            with self.subTest(args):
                result = self.run_updater(*args)
                self.assertEqual((result.returncode, result.stderr), (0, ""))
                self.assertIn("Usage: Quarrow_WebUpdater", result.stdout)
                for switch in ("--product", "--version", "--installed-build", "-v "):
                    self.assertIn(switch, result.stdout)
        result = self.run_updater("--version")
        self.assertEqual((result.returncode, result.stderr), (0, ""))
        self.assertRegex(result.stdout, r"^Quarrow Web Updater, Version \d+(\.\d+)+\.\n$")

    def test_a_refused_command_line_is_told_on_the_error_output_with_status_2(self):
        cases = [
            (("-x",), "Unknown option 'x'"),
            (("--versions",), "Unknown long option 'versions'"),
            (("-p",), "Option 'p' requires a value"),
            (("stray",), "Unexpected parameter 'stray'"),
            (("-b", "-1"), "--installed-build must be a whole number from 0 to 2147483647"),
            (("-b", "2147483648"), "--installed-build must be a whole number from 0 to 2147483647"),
            (("-b", "seven"), "'seven' is not a correct numeric value for option 'b'"),
        ]
        for args, reason in cases:
            with self.subTest(args):
                result = self.run_updater(*args)
                self.assertEqual(result.returncode, 2, result.stderr)
                self.assertEqual(result.stdout, "")
                self.assertTrue(result.stderr.startswith("Quarrow_WebUpdater: "), result.stderr)
                self.assertIn(reason, result.stderr)
                self.assertIn("Usage: Quarrow_WebUpdater", result.stderr)

    def test_a_command_line_that_starts_the_program_needs_a_display(self):
        # Past the answers above the toolkit starts, and says it has no display.
        result = self.run_updater("-v", "-p", "tolvane", "-b", "7")
        self.assertNotEqual(result.returncode, 0)
        self.assertEqual(result.stdout, "")
        self.assertIn("DISPLAY", result.stderr)


if __name__ == "__main__":
    unittest.main()
