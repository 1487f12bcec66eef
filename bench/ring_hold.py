"""What an alarm that rings until answered costs while it rings, with the real program on the
GUI test desktop (fakesink for sound):

- wake-ups: per thread, per second, over the same real-time window of two runs of the same
  picture: a fixed-length run still inside its designed length (a 60 s sound, display 60 s) and
  a held run past its designed one (a 2 s sound looping, display 1 s); the held run must wake the
  program no more than the fixed one, whose frames both share;
- memory: a held run left unanswered for the whole of a 60-minute ring limit, on a clock faked by
  libfaketime `--speed` times faster (the monotonic clock too, so the limit and the media
  pipeline's clock both run fast: at 60x the 2 s sound loops 1,800 times in one real minute);
  VmRSS at the run's start, every faked 10 minutes, at its end and after it.

    python3 bench/ring_hold.py --window 20 --speed 60
"""
import argparse
import datetime
import os
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, os.path.dirname(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(__file__), "..", "tests", "gui"))
from desktop import Desktop, fake_clock_env, forget_fake_clock, stop, wait_for  # noqa: E402
from resident_idle import kib, status_fields, switches_between, thread_switches  # noqa: E402

ALARM = ('<alarm version="1" name="Hold" desc="" type="clock" h_start="{hour}" m_start="{minute}" s_start="0" '
         'h_duration="0" m_duration="0" s_duration="0" days="254" active="true" ring_until_answered="{ring}">'
         '<effect><visual version="1" image="{image}" mask="Soft Circle" fade_in="0" display="{display}" '
         'fade_out="0"/><audio version="1" media="{sound}" fade_in="0" fade_out="0" start="0" '
         'duration="{duration}"/></effect></alarm>')
SETTINGS = ('<config><window><position x="40" y="40"/><size x="400" y="416" maximized="false"/></window>'
            '<history><position x="500" y="40"/><size x="300" y="400" maximized="false"/></history>'
            '<options build_number="0" check_updates="false" ring_limit_minutes="60"/></config>')
GREEN = (0x20, 0xC0, 0x40)


def centre_pixel(desk):
    return tuple(desk.grab(960, 540, 1, 1))


def start(desk, media, ring, display, sound, duration, speed, fake_monotonic):
    config = tempfile.mkdtemp(prefix="tolvane-bench-")
    data = os.path.join(config, "Tolvane")
    os.makedirs(data)
    due = (datetime.datetime.now() + datetime.timedelta(minutes=5)).replace(second=0, microsecond=0)
    with open(os.path.join(data, "alarms.xml"), "w") as f:
        f.write("<alarms>" + ALARM.format(hour=due.hour, minute=due.minute, ring=ring, display=display,
                                          image=os.path.join(media, "green.png"), sound=sound,
                                          duration=duration) + "</alarms>")
    with open(os.path.join(data, "settings.xml"), "w") as f:
        f.write(SETTINGS)
    env = {"QUARROW_META_URL": "http://127.0.0.1:9/meta/"}
    env.update(fake_clock_env(due - datetime.timedelta(seconds=3 * speed), speed))
    if fake_monotonic:
        del env["FAKETIME_DONT_FAKE_MONOTONIC"]
    app = desk.start_tolvane(config, extra_env=env)
    if not wait_for(lambda: centre_pixel(desk) == GREEN, 60, interval=0.05):
        stop(app)
        raise SystemExit("the alarm did not ring")
    return app


def wakeups(desk, media, window):
    rows = {}
    for what, ring, display, sound, duration in (
            ("fixed run, within its length", "false", 60, "long.ogg", 60),
            ("held run, past its length", "true", 1, "short.ogg", 1)):
        app = start(desk, media, ring, display, os.path.join(media, sound), duration, 1, False)
        time.sleep(3)  # past the held run's designed second, and the start's own work
        before = thread_switches(app.pid)
        time.sleep(window)
        counts = switches_between(before, thread_switches(app.pid))
        still = centre_pixel(desk) == GREEN
        stop(app)
        forget_fake_clock(app)
        rows[what] = (counts, still)
    names = sorted({name for counts, _ in rows.values() for name in counts})
    print("wake-ups a second over %d s, by thread:" % window)
    print("%-32s" % "thread" + "".join("%32s" % what for what in rows))
    for name in names + ["(all)"]:
        cells = []
        for counts, _ in rows.values():
            total = sum(counts.values()) if name == "(all)" else counts.get(name, 0)
            cells.append("%32.1f" % (total / window))
        print("%-32s" % name + "".join(cells))
    print("picture still shown at the end: " + ", ".join("%s %s" % (w, s) for w, (_, s) in rows.items()))


def memory(desk, media, speed):
    app = start(desk, media, "true", 1, os.path.join(media, "short.ogg"), 1, speed, True)
    status = "/proc/%d/status" % app.pid
    real_minute = 60.0 / speed
    started = time.monotonic()
    print("held run, 60-minute limit at %dx (one faked minute = %.2f real s):" % (speed, real_minute))
    print("%10s %12s %12s" % ("minute", "VmRSS KiB", "VmHWM KiB"))
    for minute in (0.1, 1, 10, 20, 30, 40, 50, 59.5):
        time.sleep(max(0.0, started + minute * real_minute - time.monotonic()))
        fields = status_fields(status)
        shown = centre_pixel(desk) == GREEN
        print("%10s %12d %12d %s" % (minute, kib(fields["VmRSS"]), kib(fields["VmHWM"]),
                                     "" if shown else "(picture not shown)"))
    ended = wait_for(lambda: centre_pixel(desk) != GREEN, 10 * real_minute + 10, interval=0.1)
    time.sleep(2)
    fields = status_fields(status)
    print("%10s %12d %12d %s" % ("after", kib(fields["VmRSS"]), kib(fields["VmHWM"]),
                                 "(ended at the limit)" if ended else "(still ringing)"))
    stop(app)
    forget_fake_clock(app)


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--window", type=int, default=20, help="seconds of each wake-up count")
    parser.add_argument("--speed", type=int, default=60, help="how much faster the faked clocks run")
    parser.add_argument("--skip-wakeups", action="store_true")
    parser.add_argument("--skip-memory", action="store_true")
    args = parser.parse_args()
    with Desktop(compositor=True, tray=True) as desk:
        media = tempfile.mkdtemp(prefix="tolvane-bench-media-")
        subprocess.run(["convert", "-size", "640x480", "xc:#%02X%02X%02X" % GREEN,
                        os.path.join(media, "green.png")], check=True)
        for name, seconds in (("long.ogg", 60), ("short.ogg", 2)):
            subprocess.run(["sox", "-q", "-n", "-r", "44100", "-c", "2", os.path.join(media, name), "synth",
                            str(seconds), "sine", "440", "vol", "0.1"], check=True)
        if not args.skip_wakeups:
            wakeups(desk, media, args.window)
        if not args.skip_memory:
            memory(desk, media, args.speed)


if __name__ == "__main__":
    main()
