"""Measures the resident program as a user runs it: start-up time to the main window with 1,000
alarms, then CPU use and resident memory over a minute with the window hidden in the tray and
nothing due. Uses the GUI test desktop (Xvfb, openbox, picom, trayer).

    python3 bench/resident_idle.py [seconds]
"""
import os
import shutil
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from desktop import APP_DIR, Desktop, stop, wait_for  # noqa: E402

ALARM = ('<alarm version="1" name="Alarm {n}" desc="" type="clock" h_start="{h}" m_start="{m}" s_start="0" '
         'h_duration="0" m_duration="0" s_duration="0" days="254" active="true"><effect>'
         '<visual version="1" image="/nowhere/{n}.png" mask="Soft Circle" fade_in="1" display="1" fade_out="1"/>'
         '<audio version="1" media="" fade_in="0" fade_out="0" start="0" duration="0"/></effect></alarm>')


def cpu_seconds(pid):
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def rss_mib(pid):
    with open(f"/proc/{pid}/status") as f:
        for line in f:
            if line.startswith("VmRSS:"):
                return int(line.split()[1]) / 1024
    return 0.0


def main():
    seconds = float(sys.argv[1]) if len(sys.argv) > 1 else 60
    config = tempfile.mkdtemp(prefix="tolvane-idle-")
    os.makedirs(os.path.join(config, "Tolvane"))
    hour_now = time.localtime().tm_hour
    with open(os.path.join(config, "Tolvane", "alarms.xml"), "w") as f:
        # None of them due during the measurement: every hour but the current and the next.
        hours = [h for h in range(24) if h not in (hour_now, (hour_now + 1) % 24)]
        f.write("<alarms>" + "".join(ALARM.format(n=n, h=hours[n % len(hours)], m=n % 60)
                                     for n in range(1000)) + "</alarms>")
    with Desktop() as desk:
        started = time.monotonic()
        app = desk.start_tolvane(config)

        def main_window():
            for wid in desk.run(["xdotool", "search", "--onlyvisible", "--name", "^Tolvane$"]).split():
                out = desk.run(["xdotool", "getwindowgeometry", "--shell", wid])
                values = dict(line.split("=", 1) for line in out.split() if "=" in line)
                if int(values.get("WIDTH", 0)) >= 100:
                    return wid
            return None

        wid = wait_for(main_window, 30, interval=0.01)
        shown = time.monotonic() - started
        desk.run(["xdotool", "windowactivate", "--sync", wid])
        desk.run(["xdotool", "key", "alt+F4"])  # hides it in the tray
        hidden = wait_for(lambda: main_window() is None, 10)
        time.sleep(3)
        before = cpu_seconds(app.pid)
        time.sleep(seconds)
        used = cpu_seconds(app.pid) - before
        print(f"start to main window shown (1,000 alarms): {shown * 1000:.0f} ms (wall, includes the toolkit)")
        print(f"window hidden in the tray: {bool(hidden)}")
        print(f"idle CPU over {seconds:.0f} s: {used:.2f} s = {100 * used / seconds:.3f}% of one core")
        print(f"resident memory: {rss_mib(app.pid):.1f} MiB")
        stop(app)
    shutil.rmtree(config, ignore_errors=True)


if __name__ == "__main__":
    main()
