"""The Debian package as a user gets it: built from this build with CPack, installed with apt on
this machine, started from its menu entry under Xvfb (its window appears, and on its first start
an installed Tolvane enters itself in the session's autostart), then removed again."""
import glob
import os
import shutil
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, wait_for  # noqa: E402

CPACK_CONFIG = os.environ.get("TOLVANE_CPACK_CONFIG", "")
AS_ROOT = [] if os.geteuid() == 0 else ["sudo", "-n"]


def run(argv, **kwargs):
    return subprocess.run(argv, capture_output=True, text=True, timeout=600, **kwargs)


class Package(unittest.TestCase):
    def setUp(self):
        self.tmp = tempfile.mkdtemp(prefix="tolvane-package-")
        self.addCleanup(shutil.rmtree, self.tmp, True)

    def build_package(self):
        self.assertTrue(os.path.exists(CPACK_CONFIG), "no CPack configuration at %r" % CPACK_CONFIG)
        result = run(["cpack", "-G", "DEB", "--config", CPACK_CONFIG, "-B", self.tmp])
        self.assertEqual(result.returncode, 0, result.stdout + result.stderr)
        packages = glob.glob(os.path.join(self.tmp, "tolvane_*.deb"))
        self.assertEqual(len(packages), 1, os.listdir(self.tmp))
        return packages[0]

    def test_the_package_installs_starts_from_its_menu_entry_and_removes_cleanly(self):
        package = self.build_package()
        fields = run(["dpkg-deb", "--field", package, "Package", "Depends"]).stdout
        self.assertIn("Package: tolvane", fields)
        self.assertIn("libwxgtk3.2-1", fields, "dependencies come from the linked libraries")
        contents = run(["dpkg-deb", "--contents", package]).stdout
        for path in ("./usr/lib/tolvane/Tolvane", "./usr/lib/tolvane/tolvane-fetch",
                     "./usr/lib/tolvane/tolvane-relaunch", "./usr/lib/tolvane/tolvane-wake",
                     "./usr/lib/tolvane/Quarrow_WebUpdater",
                     "./usr/lib/tolvane/libvemo_system.so", "./usr/lib/tolvane/data/masks.xml",
                     "./usr/bin/tolvane", "./usr/share/applications/tolvane.desktop",
                     "./usr/share/icons/hicolor/48x48/apps/tolvane.png",
                     "./usr/share/metainfo/com.quarrow.Tolvane.metainfo.xml"):
            self.assertIn(path, contents)

        # Another apt-get on the machine holds the package manager's lock for a while: wait for it.
        installed = run(AS_ROOT + ["apt-get", "-o", "DPkg::Lock::Timeout=300", "install", "-y", "-q",
                                   "--no-install-recommends", package],
                        env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(installed.returncode, 0, installed.stdout + installed.stderr)
        self.addCleanup(run, AS_ROOT + ["apt-get", "-o", "DPkg::Lock::Timeout=300", "remove", "-y", "-q", "tolvane"])
        self.addCleanup(run, ["pkill", "-f", "/usr/lib/tolvane/Tolvane"])

        # The post-install script gave the wake helper its capability; Tolvane itself has none.
        capabilities = run(["getcap", "/usr/lib/tolvane/tolvane-wake", "/usr/lib/tolvane/Tolvane"]).stdout
        self.assertIn("/usr/lib/tolvane/tolvane-wake cap_wake_alarm=ep", capabilities)
        self.assertNotIn("/usr/lib/tolvane/Tolvane ", capabilities)

        for check in (["desktop-file-validate", "/usr/share/applications/tolvane.desktop"],
                      ["appstreamcli", "validate", "--no-net", "/usr/share/metainfo/com.quarrow.Tolvane.metainfo.xml"]):
            result = run(check)
            self.assertEqual(result.returncode, 0, result.stdout + result.stderr)

        config = os.path.join(self.tmp, "config")
        os.makedirs(config)
        with Desktop(compositor=False, tray=True) as desk:
            # The menu entry, as the desktop starts it.
            env = dict(desk.env, XDG_CONFIG_HOME=config, QUARROW_META_URL="http://127.0.0.1:9/meta/")
            # Output to a file: the program started inherits it and outlives the launcher.
            with open(os.path.join(self.tmp, "launch.txt"), "w") as output:
                launched = subprocess.run(["gtk-launch", "tolvane"], env=env, stdout=output,
                                          stderr=subprocess.STDOUT, timeout=60)
            self.assertEqual(launched.returncode, 0)
            window = wait_for(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Tolvane$"]).split(),
                              20)
            self.assertTrue(window, "the installed Tolvane did not open its window")
            entry = os.path.join(config, "autostart", "tolvane.desktop")
            self.assertTrue(wait_for(lambda: os.path.exists(entry), 10), "no autostart entry on the first start")
            with open(entry, encoding="utf-8") as f:
                self.assertIn('Exec="/usr/lib/tolvane/tolvane-watch"', f.read())
            run(["pkill", "-TERM", "-f", "/usr/lib/tolvane/Tolvane"])
            self.assertTrue(wait_for(lambda: run(["pgrep", "-f", "/usr/lib/tolvane/Tolvane"]).returncode != 0, 15))

        removed = run(AS_ROOT + ["apt-get", "remove", "-y", "-q", "tolvane"],
                      env=dict(os.environ, DEBIAN_FRONTEND="noninteractive"))
        self.assertEqual(removed.returncode, 0, removed.stdout + removed.stderr)
        self.assertFalse(os.path.exists("/usr/lib/tolvane/Tolvane"))
        self.assertFalse(os.path.exists("/usr/bin/tolvane"))


if __name__ == "__main__":
    unittest.main()
