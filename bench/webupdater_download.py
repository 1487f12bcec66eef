"""Installer download and check: the real Quarrow_WebUpdater against `curl -o` followed by the
digest programs, side by side in one run, over the loopback test server.

Each round first times curl, md5sum and sha256sum on the installer, then, each on a fresh test
desktop window, two updaters:

- unsigned: the program as built (no update key), started without arguments, on a release
  description with the nine designed fields only (size and MD5), against curl + md5sum;
- signed: the program built with the committed test key (the GUI tests' build), started with
  `-p tolvane`, on the description `make_release` writes for the same installer with the test
  key, against curl + md5sum + sha256sum.

For each it notes the resident memory once the window is up (idle), clicks the release link and
times the click until the installer has run (it is a shell script padded to the full size after
its `exit`, so running it costs nothing); the peak resident memory (VmHWM) is read while the
"Success" box is up. A ratio is the updater's throughput over its baseline's, so 1.0 means as
fast, above 1.0 faster.

    python3 bench/webupdater_download.py [size_mib] [rounds]      (defaults 256 and 3)

Needs the program folder (build/app, or TOLVANE_APP_DIR, relative or not), beside it
tests/Quarrow_WebUpdater_testkey and tools/make_release (or QUARROW_TESTKEY_UPDATER and
MAKE_RELEASE; without them the signed part is left out), curl, md5sum, sha256sum and the GUI
test desktop.
"""
import hashlib
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "gui"))
from desktop import APP_DIR, Desktop, stop, wait_for  # noqa: E402

# The updater runs in another working folder, so every program path is made absolute first.
APP_DIR = os.path.abspath(APP_DIR)
UPDATER = os.path.join(APP_DIR, "Quarrow_WebUpdater")
TESTKEY_UPDATER = os.path.abspath(os.environ.get("QUARROW_TESTKEY_UPDATER") or
                                  os.path.join(APP_DIR, "..", "tests", "Quarrow_WebUpdater_testkey"))
MAKE_RELEASE = os.path.abspath(os.environ.get("MAKE_RELEASE") or os.path.join(APP_DIR, "..", "tools", "make_release"))
TEST_KEY = os.path.join(HERE, "..", "tests", "fixtures", "webupdater", "test_update_key.pem")
SERVER = os.path.join(HERE, "..", "tools", "loopback_http_server.py")
LINK_POINT = (80, 75)  # the release link at the top of the page, in the window's coordinates


def status_kib(pid, field):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith(field + ":"):
                return int(line.split()[1])
    return 0


def make_installer(path, size, marker):
    head = f'#!/bin/sh\necho done > "{marker}"\nexit 0\n'.encode()
    digest = hashlib.md5()
    with open(path, "wb") as f:
        f.write(head)
        digest.update(head)
        block = os.urandom(1 << 20)
        left = size - len(head)
        while left > 0:
            piece = block[:min(left, len(block))]
            f.write(piece)
            digest.update(piece)
            left -= len(piece)
    return digest.hexdigest()


def timed(command):
    start = time.perf_counter()
    subprocess.run(command, check=True, stdout=subprocess.DEVNULL)
    return time.perf_counter() - start


def is_program(path):
    return os.path.isfile(path) and os.access(path, os.X_OK)


class Variant:
    def __init__(self, name, program, args):
        self.name, self.program, self.args = name, program, args
        self.times, self.idle, self.peak = [], [], []


def run_updater(desk, variant, env, tmp, marker):
    app = subprocess.Popen([variant.program, *variant.args], env=env, cwd=tmp,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        window = wait_for(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name",
                                            "^Web Update - Quarrow$"]).split(), 30)
        if not window:
            raise RuntimeError(f"{variant.name}: the updater's window did not appear")
        time.sleep(1.0)  # settle, then the idle figure
        variant.idle.append(status_kib(app.pid, "VmRSS"))
        desk.run(["xdotool", "mousemove", "--window", window[0], str(LINK_POINT[0]), str(LINK_POINT[1])])
        start = time.perf_counter()
        desk.run(["xdotool", "click", "1"])
        if not wait_for(lambda: os.path.exists(marker), 600, interval=0.002):
            raise RuntimeError(f"{variant.name}: the installer did not run")
        variant.times.append(time.perf_counter() - start)
        wait_for(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Success$"]), 30)
        variant.peak.append(status_kib(app.pid, "VmHWM"))
    finally:
        stop(app)
        if os.path.exists(marker):
            os.remove(marker)


def main():
    size = int(sys.argv[1]) * 1024 * 1024 if len(sys.argv) > 1 else 256 * 1024 * 1024
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    if not is_program(UPDATER):
        sys.exit(f"no updater at {UPDATER}: build it, or set TOLVANE_APP_DIR")
    signed = is_program(TESTKEY_UPDATER) and is_program(MAKE_RELEASE)
    if not signed:
        print(f"(no {TESTKEY_UPDATER} or {MAKE_RELEASE}: the signed release is left out)")
    tmp = tempfile.mkdtemp(prefix="webupdater-bench-")
    server = None
    try:
        root, config, scratch = (os.path.join(tmp, name) for name in ("site", "config", "scratch"))
        os.makedirs(os.path.join(root, "meta"))
        os.makedirs(config)
        os.makedirs(scratch)
        marker = os.path.join(tmp, "installed")
        installer = os.path.join(root, "setup.sh")
        digest = make_installer(installer, size, marker)
        server = subprocess.Popen([sys.executable, SERVER, root], stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        base = f"http://127.0.0.1:{port}/"
        for page, description in (("release_all.html", "release.xml"), ("release_tolvane.html", "release_tolvane.xml")):
            with open(os.path.join(root, "meta", page), "w") as f:
                f.write(f'<html><body><font size="7"><a href="{base}meta/{description}">Install</a></font></body></html>')
        with open(os.path.join(root, "meta", "release.xml"), "w") as f:
            f.write(f'<r><release><build value="7"/><version value="1"/><date value="d"/>'
                    f'<download_link value="{base}setup.sh"/><size value="{size}"/>'
                    f'<filename value="setup.sh"/><signature value="{digest}"/><pad_file value=""/>'
                    f'<description value=""/></release></r>')
        variants = [Variant("unsigned", UPDATER, [])]
        if signed:
            subprocess.run([MAKE_RELEASE, "sign", "--installer", installer, "--key", TEST_KEY, "--build", "7",
                            "--version", "1", "--link", base + "setup.sh", "--out", os.path.join(root, "meta")],
                           check=True, stdout=subprocess.DEVNULL)
            variants.append(Variant("signed", TESTKEY_UPDATER, ["-p", "tolvane"]))

        curl_times, md5_times, sha256_times = [], [], []
        with Desktop(compositor=False, tray=False) as desk:
            env = dict(desk.env, XDG_CONFIG_HOME=config, QUARROW_META_URL=base + "meta/")
            for _ in range(rounds):
                out = os.path.join(scratch, "setup.sh")
                curl_times.append(timed(["curl", "-s", "-o", out, base + "setup.sh"]))
                md5_times.append(timed(["md5sum", out]))
                sha256_times.append(timed(["sha256sum", out]))
                os.remove(out)
                for variant in variants:
                    run_updater(desk, variant, env, tmp, marker)

        mib = size / (1024 * 1024)
        median = statistics.median
        baselines = {
            "unsigned": ("curl -o + md5sum", [c + m for c, m in zip(curl_times, md5_times)]),
            "signed": ("curl -o + md5sum + sha256sum",
                       [c + m + s for c, m, s in zip(curl_times, md5_times, sha256_times)]),
        }

        def line(label, times):
            return (f"{label:38s}: {median(times):6.3f} s  {mib / median(times):7.1f} MiB/s"
                    f"   (runs: {', '.join(f'{t:.3f}' for t in times)})")

        print(f"installer: {mib:.0f} MiB, {rounds} rounds, medians")
        print(line("curl -o", curl_times))
        print(line("md5sum", md5_times))
        print(line("sha256sum", sha256_times))
        for variant in variants:
            label, base_times = baselines[variant.name]
            print(line(label, base_times))
            print(line(f"Quarrow_WebUpdater, {variant.name} release", variant.times))
            print(f"  throughput ratio (updater / {label}): {median(base_times) / median(variant.times):.2f}")
            growth = [(p - i) / 1024 for p, i in zip(variant.peak, variant.idle)]
            print(f"  resident memory: idle {median(variant.idle) / 1024:.1f} MiB, peak during download "
                  f"{median(variant.peak) / 1024:.1f} MiB, growth {max(growth):.1f} MiB at most")
    finally:
        if server is not None:
            server.terminate()
            server.wait()
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
