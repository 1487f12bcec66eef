"""Installer download and check: the real Quarrow_WebUpdater against `curl -o` followed by
`md5sum`, side by side in one run, over the loopback test server.

For each round it first times curl and md5sum on the installer, then starts the updater on the
test desktop, notes its resident memory once the window is up (idle), clicks the release link
and times the click until the installer has run (it is a shell script padded to the full size
after its `exit`, so running it costs nothing); the updater's peak resident memory (VmHWM) is
read while its "Success" box is up. The throughput ratio is the updater's over curl + md5sum,
so 1.0 means as fast, above 1.0 faster.

    python3 bench/webupdater_download.py [size_mib] [rounds]      (defaults 256 and 3)

Needs build/app/Quarrow_WebUpdater (or TOLVANE_APP_DIR), curl, md5sum and the GUI test desktop.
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


def main():
    size = int(sys.argv[1]) * 1024 * 1024 if len(sys.argv) > 1 else 256 * 1024 * 1024
    rounds = int(sys.argv[2]) if len(sys.argv) > 2 else 3
    tmp = tempfile.mkdtemp(prefix="webupdater-bench-")
    try:
        root, config, scratch = (os.path.join(tmp, name) for name in ("site", "config", "scratch"))
        os.makedirs(os.path.join(root, "meta"))
        os.makedirs(config)
        os.makedirs(scratch)
        marker = os.path.join(tmp, "installed")
        digest = make_installer(os.path.join(root, "setup.sh"), size, marker)
        server = subprocess.Popen([sys.executable, SERVER, root], stdout=subprocess.PIPE, text=True)
        port = int(server.stdout.readline())
        base = f"http://127.0.0.1:{port}/"
        with open(os.path.join(root, "meta", "release_all.html"), "w") as f:
            f.write(f'<html><body><font size="7"><a href="{base}meta/release.xml">Install</a></font></body></html>')
        with open(os.path.join(root, "meta", "release.xml"), "w") as f:
            f.write(f'<r><release><build value="7"/><version value="1"/><date value="d"/>'
                    f'<download_link value="{base}setup.sh"/><size value="{size}"/>'
                    f'<filename value="setup.sh"/><signature value="{digest}"/><pad_file value=""/>'
                    f'<description value=""/></release></r>')
        curl_times, updater_times, idle, peak = [], [], [], []
        with Desktop(compositor=False, tray=False) as desk:
            for _ in range(rounds):
                out = os.path.join(scratch, "setup.sh")
                start = time.perf_counter()
                subprocess.run(["curl", "-s", "-o", out, base + "setup.sh"], check=True)
                subprocess.run(["md5sum", out], check=True, stdout=subprocess.DEVNULL)
                curl_times.append(time.perf_counter() - start)
                os.remove(out)

                env = dict(desk.env, XDG_CONFIG_HOME=config, QUARROW_META_URL=base + "meta/")
                app = subprocess.Popen([os.path.join(APP_DIR, "Quarrow_WebUpdater")], env=env, cwd=tmp,
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
                window = wait_for(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name",
                                                    "^Web Update - Quarrow$"]).split(), 30)
                time.sleep(1.0)  # settle, then the idle figure
                idle.append(status_kib(app.pid, "VmRSS"))
                desk.run(["xdotool", "mousemove", "--window", window[0], str(LINK_POINT[0]), str(LINK_POINT[1])])
                start = time.perf_counter()
                desk.run(["xdotool", "click", "1"])
                wait_for(lambda: os.path.exists(marker), 600, interval=0.002)
                updater_times.append(time.perf_counter() - start)
                wait_for(lambda: desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Success$"]), 30)
                peak.append(status_kib(app.pid, "VmHWM"))
                stop(app)
                os.remove(marker)
        server.terminate()
        server.wait()

        mib = size / (1024 * 1024)
        curl_rate = mib / statistics.median(curl_times)
        updater_rate = mib / statistics.median(updater_times)
        print(f"installer: {mib:.0f} MiB, {rounds} rounds, medians")
        print(f"curl -o + md5sum : {statistics.median(curl_times):6.3f} s  {curl_rate:7.1f} MiB/s"
              f"   (runs: {', '.join(f'{t:.3f}' for t in curl_times)})")
        print(f"Quarrow_WebUpdater: {statistics.median(updater_times):6.3f} s  {updater_rate:7.1f} MiB/s"
              f"   (runs: {', '.join(f'{t:.3f}' for t in updater_times)})")
        print(f"throughput ratio (updater / curl + md5sum): {updater_rate / curl_rate:.2f}")
        growth = [(p - i) / 1024 for p, i in zip(peak, idle)]
        print(f"resident memory: idle {statistics.median(idle) / 1024:.1f} MiB, peak during download "
              f"{statistics.median(peak) / 1024:.1f} MiB, growth {max(growth):.1f} MiB at most")
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
