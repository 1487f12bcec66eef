"""The per-user installer made from this build, run as a user would: a fresh installation, an
upgrade under a program still running from the old folder, and the ways it can fail (a damaged
installer, a full disk, a read-only folder), each leaving the installation that was there whole.

Needs TOLVANE_BUILD_DIR (the build folder whose programs it packs)."""
import hashlib
import os
import shutil
import socket
import subprocess
import tempfile
import unittest

ROOT = os.path.join(os.path.dirname(__file__), "..", "..")
BUILD_DIR = os.environ.get("TOLVANE_BUILD_DIR", os.path.join(ROOT, "build"))


def tree_digest(folder):
    """One digest over every file's path and content below the folder (links by their target)."""
    digest = hashlib.sha256()
    for root, folders, files in sorted(os.walk(folder)):
        folders.sort()
        for name in sorted(files):
            path = os.path.join(root, name)
            digest.update(os.path.relpath(path, folder).encode())
            if os.path.islink(path):
                digest.update(os.readlink(path).encode())
            else:
                with open(path, "rb") as f:
                    digest.update(f.read())
    return digest.hexdigest()


def as_root():
    return os.geteuid() == 0


class UserInstaller(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.out = tempfile.mkdtemp(prefix="tolvane-installer-")
        made = subprocess.run([os.path.join(ROOT, "packaging", "make_user_installer"), BUILD_DIR, cls.out],
                              capture_output=True, text=True, check=True)
        cls.installer = made.stdout.strip().splitlines()[-1]

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.out, ignore_errors=True)

    def setUp(self):
        self.home = tempfile.mkdtemp(prefix="tolvane-home-")
        self.addCleanup(shutil.rmtree, self.home, True)
        self.local = os.path.join(self.home, ".local")
        self.program = os.path.join(self.local, "lib", "tolvane")
        # The user's own files, which no installation may touch.
        self.data = os.path.join(self.home, ".config", "Tolvane")
        os.makedirs(self.data)
        with open(os.path.join(self.data, "alarms.xml"), "w") as f:
            f.write('<alarms><alarm name="Mine"/></alarms>')

    def install(self, installer=None, *args, data_home=None):
        env = {"HOME": self.home, "PATH": os.environ["PATH"]}
        if data_home:
            env["XDG_DATA_HOME"] = data_home
        return subprocess.run(["sh", installer or self.installer] + list(args), env=env, capture_output=True,
                              text=True, timeout=120)

    def assert_installed(self):
        for name in ("Tolvane", "tolvane-fetch", "tolvane-watch", "Quarrow_WebUpdater", "libvemo_system.so",
                     "data/numbers.png"):
            self.assertTrue(os.path.isfile(os.path.join(self.program, name)), name)
        self.assertEqual(os.path.realpath(os.path.join(self.local, "bin", "tolvane")),
                         os.path.realpath(os.path.join(self.program, "tolvane-watch")))
        with open(os.path.join(self.data, "alarms.xml")) as f:
            self.assertEqual(f.read(), '<alarms><alarm name="Mine"/></alarms>')

    def leftovers(self):
        return [n for n in os.listdir(os.path.join(self.local, "lib")) if n.startswith(".tolvane-new")]

    def test_installs_for_the_user_with_a_menu_entry_that_names_the_program(self):
        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed()
        version = self.install(None, "--version").stdout.strip()  # "Tolvane 1.0 (build 0)"
        fetch = subprocess.run([os.path.join(self.program, "tolvane-fetch"), "--version"], capture_output=True,
                               text=True).stdout.strip()
        self.assertEqual(fetch.replace("tolvane-fetch", "Tolvane"), version, "installer and program disagree")
        entry = os.path.join(self.local, "share", "applications", "tolvane.desktop")
        with open(entry) as f:
            self.assertIn('Exec="%s/tolvane-watch"\n' % self.program, f.read())
        checked = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
        self.assertEqual(checked.returncode, 0, checked.stdout + checked.stderr)
        for size in (16, 32, 48, 256):
            self.assertTrue(os.path.isfile(os.path.join(self.local, "share", "icons", "hicolor", "%dx%d" % (size, size),
                                                        "apps", "tolvane.png")))
        self.assertFalse(os.path.exists(os.path.join(self.home, ".config", "autostart")),
                         "an autostart entry is only updated, never made")
        self.assertEqual(self.leftovers(), [])

    def test_an_upgrade_replaces_the_folder_whole_while_a_program_still_runs_from_the_old_one(self):
        self.assertEqual(self.install().returncode, 0)
        autostart = os.path.join(self.home, ".config", "autostart", "tolvane.desktop")
        os.makedirs(os.path.dirname(autostart))
        with open(autostart, "w") as f:
            f.write('[Desktop Entry]\nType=Application\nName=Tolvane\nExec="/opt/old place/Tolvane"\n')
        # A program of the old installation, still running: a fetch waiting on a server that never answers.
        server = socket.socket()
        server.bind(("127.0.0.1", 0))
        server.listen(1)
        self.addCleanup(server.close)
        running = subprocess.Popen([os.path.join(self.program, "tolvane-fetch"), "--timeout", "60", "--",
                                    "http://127.0.0.1:%d/" % server.getsockname()[1]],
                                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.addCleanup(running.wait)
        self.addCleanup(running.kill)
        connection, _ = server.accept()  # it is running and connected; kept open so it waits on
        self.addCleanup(connection.close)

        result = self.install()
        self.assertEqual(result.returncode, 0, result.stderr)
        self.assert_installed()
        self.assertIsNone(running.poll(), "the running program was disturbed")
        self.assertFalse(os.readlink("/proc/%d/exe" % running.pid).endswith("(deleted)"),
                         "the running program's file was removed under it")
        with open(autostart) as f:
            self.assertIn('Exec="%s/tolvane-watch"\n' % self.program, f.read())
        set_aside = [n for n in os.listdir(os.path.join(self.local, "lib")) if n.startswith(".tolvane-old")]
        self.assertEqual(len(set_aside), 1)
        # The next installation clears what the last one set aside.
        self.assertEqual(self.install().returncode, 0)
        self.assertNotIn(set_aside[0], os.listdir(os.path.join(self.local, "lib")))
        self.assertEqual(self.leftovers(), [])

    def test_a_damaged_installer_changes_nothing(self):
        self.assertEqual(self.install().returncode, 0)
        before = tree_digest(self.local)
        damaged = os.path.join(self.home, "damaged.run")
        with open(self.installer, "rb") as f:
            whole = f.read()
        for cut in (len(whole) // 2, len(whole) - 4096):
            with open(damaged, "wb") as f:
                f.write(whole[:cut])
            result = self.install(damaged)
            self.assertEqual(result.returncode, 1, "cut at %d" % cut)
            self.assertIn("Tolvane installer:", result.stderr)
            self.assertEqual(tree_digest(self.local), before, "cut at %d" % cut)
            self.assertEqual(self.leftovers(), [])

    @unittest.skipUnless(as_root(), "mounts a small file system (needs root)")
    def test_a_full_or_read_only_disk_fails_cleanly_and_keeps_the_old_installation(self):
        probe = tempfile.mkdtemp(prefix="tolvane-size-")
        self.addCleanup(shutil.rmtree, probe, True)
        subprocess.run(["sh", self.installer, "--prefix", probe], check=True, capture_output=True)
        used = int(subprocess.run(["du", "-sk", probe], capture_output=True, text=True).stdout.split()[0])
        # Room for one installation and a half: the second cannot unpack beside the first.
        os.makedirs(self.local)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%dk" % (used * 3 // 2), "tmpfs", self.local], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", self.local])
        self.assertEqual(self.install().returncode, 0)
        before = tree_digest(self.local)

        result = self.install()
        self.assertEqual(result.returncode, 1, "a full disk was reported as success")
        self.assertIn("nothing was changed", result.stderr)
        self.assertEqual(tree_digest(self.local), before)
        self.assertEqual(self.leftovers(), [])

        subprocess.run(["mount", "-o", "remount,ro", self.local], check=True)
        result = self.install()
        self.assertEqual(result.returncode, 1, "a read-only folder was reported as success")
        self.assertIn("cannot write in", result.stderr)
        self.assertEqual(tree_digest(self.local), before)

    @unittest.skipUnless(as_root(), "mounts a small file system (needs root)")
    def test_a_menu_entry_that_cannot_be_written_leaves_the_installed_program_as_it_was(self):
        self.assertEqual(self.install().returncode, 0)
        program_before = tree_digest(self.program)
        # The menu entries' folder is full: the program folder must not be switched.
        data_home = os.path.join(self.home, "data-home")
        os.makedirs(data_home)
        subprocess.run(["mount", "-t", "tmpfs", "-o", "size=4k", "tmpfs", data_home], check=True)
        self.addCleanup(subprocess.run, ["umount", "-l", data_home])
        # Filled up; the write's own failure is what is wanted.
        subprocess.run(["sh", "-c", "head -c 65536 /dev/zero > '%s/filler'" % data_home], stderr=subprocess.DEVNULL)
        result = self.install(data_home=data_home)
        self.assertEqual(result.returncode, 1, "a full disk was reported as success")
        self.assertIn("nothing was changed", result.stderr)
        self.assertEqual(tree_digest(self.program), program_before)
        leftovers = [name for _, _, files in os.walk(data_home) for name in files if ".new." in name]
        self.assertEqual(leftovers, [], "a copy cut short was left behind")
        self.assertEqual(self.leftovers(), [])


if __name__ == "__main__":
    unittest.main(verbosity=2)
