"""A private test desktop for the real programs: Xvfb at 1920x1080 with a window manager
(openbox), a compositor (picom, so per-pixel alpha is real) and a tray host (trayer).

    with Desktop() as desk:
        app = desk.start_tolvane(config_home)
        desk.screenshot("shot.png")
"""
import os
import shutil
import signal
import subprocess
import tempfile
import time

APP_DIR = os.environ.get("TOLVANE_APP_DIR", os.path.join(os.path.dirname(__file__), "../../build/app"))


def wait_for(predicate, timeout, interval=0.05):
    """Polls until predicate() is truthy; gives its last value (falsy on time-out)."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value or time.monotonic() > deadline:
            return value
        time.sleep(interval)


class Desktop:
    def __init__(self, window_manager=True, compositor=True, tray=True):
        self.want = (window_manager, compositor, tray)
        self.processes = []
        self.display = None
        self.env = None
        self.tmp = None

    def __enter__(self):
        self.tmp = tempfile.mkdtemp(prefix="tolvane-desk-")
        read_fd, write_fd = os.pipe()
        xvfb = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_fd), "-screen", "0", "1920x1080x24", "+extension", "Composite",
             "-nolisten", "tcp", "-noreset"],
            pass_fds=(write_fd,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_fd)
        self.processes.append(xvfb)
        with os.fdopen(read_fd) as pipe:
            number = pipe.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.display = ":" + number
        self.env = dict(os.environ, DISPLAY=self.display, GDK_BACKEND="x11", NO_AT_BRIDGE="1",
                        VEMO_AUDIO_SINK=os.environ.get("VEMO_AUDIO_SINK", "fakesink"))
        self.env.pop("WAYLAND_DISPLAY", None)
        window_manager, compositor, tray = self.want
        if window_manager:
            self._start(["openbox", "--sm-disable"])
            wait_for(lambda: self.run(["xprop", "-root", "_NET_SUPPORTING_WM_CHECK"]).find("window id") >= 0, 10)
        if compositor:
            self._start(["picom", "--backend", "xrender", "--no-fading-openclose"])
        if tray:
            self._start(["trayer", "--edge", "top", "--align", "right", "--width", "10", "--height", "24"])
        time.sleep(0.5)
        return self

    def _start(self, argv):
        process = subprocess.Popen(argv, env=self.env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.processes.append(process)
        return process

    def run(self, argv, check=False):
        result = subprocess.run(argv, env=self.env, capture_output=True, text=True, check=check)
        return result.stdout

    def start_tolvane(self, config_home, app_dir=APP_DIR, extra_env=None):
        env = dict(self.env, XDG_CONFIG_HOME=str(config_home))
        env.update(extra_env or {})
        # Output goes to a file: a pipe nobody reads could fill up and stall the program.
        log = tempfile.NamedTemporaryFile(prefix="tolvane-out-", dir=self.tmp, delete=False)
        process = subprocess.Popen([os.path.join(app_dir, "Tolvane")], env=env, cwd=self.tmp,
                                   stdout=log, stderr=subprocess.STDOUT)
        log.close()
        process.output_path = log.name
        return process

    def screenshot(self, path):
        self.run(["import", "-window", "root", path], check=True)

    def __exit__(self, *exc):
        for process in reversed(self.processes):
            if process.poll() is None:
                process.send_signal(signal.SIGTERM)
                try:
                    process.wait(5)
                except subprocess.TimeoutExpired:
                    process.kill()
                    process.wait()
        shutil.rmtree(self.tmp, ignore_errors=True)
        return False


def output_of(process):
    """What the program printed so far."""
    with open(process.output_path, encoding="utf-8", errors="replace") as f:
        return f.read()


def stop(process, timeout=10):
    """Ends a program the hard way if it is still running; gives its exit code."""
    if process.poll() is None:
        process.kill()
    return process.wait(timeout)
