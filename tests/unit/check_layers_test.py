"""The layering check on the real tree, and on a small tree where it must find each kind of fault."""
import sys
import tempfile
import unittest
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "tools"))
import check_layers  # noqa: E402


def tree(files):
    root = Path(tempfile.mkdtemp())
    for name, text in files.items():
        path = root / name
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_text(text)
    return root


class CheckLayers(unittest.TestCase):
    def test_the_program_has_no_upward_or_cross_window_include(self):
        self.assertEqual(check_layers.problems_in(ROOT), [])

    def test_each_kind_of_fault_is_reported(self):
        root = tree({
            "alarm/model/alarm.cpp": '#include "context/app_context.h"\n#include "model/alarm.h"\n',
            "alarm/ui/history_window_wx.cpp": '#include "ui/main_window_wx.h"\n#include "ui/history_window_wx.h"\n',
            "alarm/ui/main_window_wx.cpp": '#include "ui/tray_icon_wx.h"\n',
            "alarm/app/app_lifecycle_wx.cpp": '#include "ui/main_window_wx.h"\n#include "ui/history_window_wx.h"\n',
            "engine/src/url.cpp": '#include "model/alarm.h"\n',
            "vemo_system/src/x.cpp": '#include "vemo_system/config.h"\n',
            "alarm/fetch/fetch_main.cpp": '#include "update/update_check.h"\n#include "fetch/fetch_options.h"\n',
            "alarm/update/update_check.h": '#include "fetch/fetch_options.h"\n',
        })
        problems = check_layers.problems_in(root)
        self.assertEqual(len(problems), 4, problems)
        self.assertIn("alarm/model/alarm.cpp: 1: model includes context/app_context.h", problems[0])
        self.assertIn("alarm/ui/history_window_wx.cpp: 1: includes ui/main_window_wx.h", problems[1])
        self.assertIn("engine/src/url.cpp: 1: the library includes model/alarm.h", problems[2])
        self.assertIn("alarm/fetch/fetch_main.cpp: 1: the fetch program includes update/update_check.h",
                      problems[3])


if __name__ == "__main__":
    unittest.main()
