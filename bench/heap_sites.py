"""Where the live heap of a heaptrack profile was allocated, by the part of the program that asked
for it. Meant for the profile `resident_idle.py --heaptrack FILE` writes: that program is killed
while idle, so heaptrack's "leaked" memory is the heap live at that moment.

    python3 bench/heap_sites.py FILE.zst [--top N]
"""
import argparse
import collections
import re
import subprocess
import tempfile

# First match along the stack (outermost frame first) wins, so the specific parts come first.
PARTS = [
    ("blend masks, decoded at start (load_masks)", r"\bload_masks\b"),
    ("digit strip (load_digit_strip)", r"\bload_digit_strip\b"),
    ("GStreamer: gst_init, plugin registry, playbin", r"WMAudioPlayer::create|\bgst_"),
    ("alarm records and settings (load_all)", r"\bload_all\b"),
    ("window and tray icons, decoded", r"load_icon|load_window_icon|wxIcon::LoadFile|SetIcons|wxBitmap::LoadFile"),
    ("GTK theme (CSS), fonts, Pango, Cairo", r"gtk_css|\bFc[A-Z]|pango|make_font|cairo"),
    ("history window", r"create_history_window|HistoryFrame"),
    ("main window, alarm list, tray", r"main_window|alarm_list|tray"),
    ("alarm window", r"create_alarm_window"),
    ("update check", r"update_check|start_update|curl"),
    ("other start-up steps (create_app_context)", r"\bcreate_app_context\b"),
    ("toolkit start (wxEntry, GTK)", r"\bwxEntry\b|gtk_init"),
    ("library constructors", r"\b_dl_init\b"),
]


def stacks(profile):
    with tempfile.NamedTemporaryFile(suffix=".txt") as out:
        subprocess.run(["heaptrack_print", "-f", profile, "--print-peaks", "0", "--print-allocators", "0",
                        "--print-temporary", "0", "--print-leaks", "0", "-F", out.name,
                        "--flamegraph-cost-type", "leaked"], check=True, stdout=subprocess.DEVNULL)
        with open(out.name) as f:
            for line in f:
                frames, _, cost = line.rstrip("\n").rpartition(" ")
                if cost.isdigit() and int(cost) > 0:
                    yield [re.sub(r" \(.*?\)$", "", frame.strip()) for frame in frames.split(";") if frame], int(cost)


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("profile")
    parser.add_argument("--top", type=int, default=15)
    args = parser.parse_args()
    parts, sites = collections.Counter(), collections.Counter()
    total = 0
    for frames, cost in stacks(args.profile):
        total += cost
        text = ";".join(frames)
        parts[next((name for name, pattern in PARTS if re.search(pattern, text)), "everything else")] += cost
        # A site: the innermost frames that name something, past the allocator itself.
        named = [f for f in frames if not f.startswith("0x") and not re.match(
            r"(operator new|malloc|calloc|realloc|g_malloc|g_slice|g_realloc|g_strdup|std::|allocate$)", f)]
        sites[" < ".join(reversed(named[-3:]))] += cost
    print(f"live heap: {total / 1048576:.2f} MiB")
    print("\nby part of the program (MiB):")
    for name, cost in parts.most_common():
        print(f"  {cost / 1048576:6.2f}  {100 * cost / total:5.1f}%  {name}")
    print(f"\ntop {args.top} allocation sites (innermost named frames first):")
    for name, cost in sites.most_common(args.top):
        print(f"  {cost / 1048576:6.2f}  {name}")


if __name__ == "__main__":
    main()
