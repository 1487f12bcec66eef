#!/usr/bin/env python3
"""Checks that includes point one way and that no window includes another window's header.

    python3 tools/check_layers.py [source root]

Prints every offending include as "file: line: reason" and exits 1 when there is one.

The alarm program's folders are layers, lowest first. A file may include its own layer and
the layers below it, and the libraries under every layer (vemo_system, engine), never a
layer above. The application layer (alarm/app) is the only place that knows every window:
elsewhere a window's files include only their own window's headers. The fetch program
(alarm/fetch, tolvane-fetch) lies under every layer like the libraries: the update check
includes its command line, and it includes no layer.
"""
import re
import sys
from pathlib import Path

LAYERS = ["model", "context", "presentation", "scheduler", "ui", "update", "app"]

# Headers of the windows, by the window they belong to.
WINDOWS = {
    "main_window": ["ui/main_window_wx.h", "ui/alarm_list_wx.h", "ui/tray_icon_wx.h"],
    "history_window": ["ui/history_window_wx.h"],
    "alarm_editor": ["ui/alarm_editor_wx.h", "ui/editor_pages_wx.h"],
    "alarm_window": ["presentation/alarm_window_wx.h"],
}
# Which window a file is part of, by its name.
WINDOW_FILES = {
    "main_window": ("main_window_wx", "alarm_list_wx", "tray_icon_wx"),
    "history_window": ("history_window_wx",),
    "alarm_editor": ("alarm_editor_wx", "editor_pages_wx", "time_page_wx", "visual_page_wx", "audio_page_wx"),
    "alarm_window": ("alarm_window_wx",),
}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"')


def window_of_header(header):
    for window, headers in WINDOWS.items():
        if header in headers:
            return window
    return None


def window_of_file(path):
    # A platform twin (name_posix_wx.cpp, name_win_wx.cpp) belongs to the window of name_wx.
    stem = re.sub(r"_(posix|win)_wx$", "_wx", path.stem)
    for window, stems in WINDOW_FILES.items():
        if stem in stems:
            return window
    return None


def problems_in(root):
    found = []
    for path in sorted((root / "alarm").rglob("*")):
        if path.suffix not in (".h", ".cpp"):
            continue
        layer = path.relative_to(root / "alarm").parts[0]
        if layer not in LAYERS:
            continue
        for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match:
                continue
            header = match.group(1)
            target = header.split("/")[0]
            where = f"{path.relative_to(root)}: {number}"
            if target in LAYERS and LAYERS.index(target) > LAYERS.index(layer):
                found.append(f"{where}: {layer} includes {header} from the higher layer {target}")
            owner = window_of_header(header)
            if owner is not None and layer != "app" and window_of_file(path) != owner:
                found.append(f"{where}: includes {header}, a header of the {owner.replace('_', ' ')}")
    for folder, name in (("vemo_system", "the library"), ("engine", "the library"),
                         ("alarm/fetch", "the fetch program")):
        for path in sorted((root / folder).rglob("*")):
            if path.suffix not in (".h", ".cpp"):
                continue
            for number, line in enumerate(path.read_text(encoding="utf-8").splitlines(), 1):
                match = INCLUDE.match(line)
                if match and match.group(1).split("/")[0] in LAYERS:
                    found.append(f"{path.relative_to(root)}: {number}: {name} includes {match.group(1)}")
    return found


def main():
    root = Path(sys.argv[1]) if len(sys.argv) > 1 else Path(__file__).resolve().parent.parent
    found = problems_in(root)
    for problem in found:
        print(problem)
    if found:
        return 1
    print("includes point one way; no window includes another's header")
    return 0


if __name__ == "__main__":
    sys.exit(main())
