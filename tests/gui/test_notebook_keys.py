"""Ctrl+PageUp and Ctrl+PageDown on a tabbed dialog, pressed as a user would with the keyboard
focus in a spin box, a text field or a bare arrow control: the tab turns (wrapping round at the
ends), the focus moves onto the new tab, and no value changes. The dialog is a small probe
program (notebook_keys_probe_wx.cpp) that prints what happens to it; the same keys without our
handling show that the toolkit on its own would change the focused value."""
import os
import subprocess
import sys
import tempfile
import unittest

sys.path.insert(0, os.path.dirname(__file__))
from desktop import Desktop, stop, wait_for  # noqa: E402

PROBE = os.environ.get("NOTEBOOK_KEYS_PROBE",
                       os.path.join(os.path.dirname(__file__), "../../build/tests/bin/notebook_keys_probe"))
TITLE = "^Notebook keys probe$"


class NotebookKeysTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.desk = Desktop(compositor=False, tray=False).__enter__()

    @classmethod
    def tearDownClass(cls):
        cls.desk.__exit__(None, None, None)

    def start(self, *args):
        out = tempfile.NamedTemporaryFile(prefix="notebook-keys-", delete=False)
        self.addCleanup(os.unlink, out.name)
        self.output = out.name
        process = subprocess.Popen([PROBE] + list(args), env=self.desk.env, stdout=out, stderr=subprocess.STDOUT)
        out.close()
        self.addCleanup(stop, process)
        ids = self.desk.wait_window(TITLE)
        self.assertTrue(ids, "the probe dialog did not open")
        self.assertTrue(self.desk.activate(ids[0]), "the probe dialog did not come to the front")
        return process

    def lines(self):
        with open(self.output, encoding="utf-8") as f:
            return f.read().splitlines()

    def key(self, name, then_line):
        """Presses a key and waits until the probe has printed `then_line` after it."""
        seen = len(self.lines())
        self.desk.run(["xdotool", "key", "--clearmodifiers", name])
        self.assertTrue(wait_for(lambda: then_line in self.lines()[seen:], 10),
                        "after %s the probe did not print %r: %s" % (name, then_line, self.lines()[seen:]))

    def finish(self):
        self.desk.run(["xdotool", "key", "Escape"])
        final = wait_for(lambda: [line for line in self.lines() if line.startswith("final ")], 10)
        self.assertTrue(final, "Esc did not close the probe dialog: %s" % self.lines())
        return final[0]

    def test_tabs_turn_from_every_kind_of_focused_control_and_no_value_changes(self):
        self.start()
        # The spin box on the first tab has the focus.
        self.key("ctrl+Next", "page 1")
        self.assertIn("focus text", self.lines(), "the focus did not move onto the new tab")
        self.key("ctrl+Next", "page 2")
        self.key("ctrl+Next", "page 0")  # round from the last tab to the first
        self.key("ctrl+Prior", "page 2")  # and back
        self.key("ctrl+Prior", "page 1")
        # Onto the arrow control of the second tab (Up steps it, which shows it has the focus),
        # then the keys again from there.
        self.desk.run(["xdotool", "key", "Tab"])
        self.key("Up", "value arrow 8")
        self.key("ctrl+Prior", "page 0")
        self.key("ctrl+KP_Next", "page 1")  # the keypad's Page Down as well
        self.key("ctrl+Prior", "page 0")
        # The spin box has the focus again and still takes its own keys.
        self.key("Up", "value first 6")
        self.assertEqual([line for line in self.lines() if line.startswith("value ")],
                         ["value arrow 8", "value first 6"], "a tab key changed a value")
        self.assertEqual(self.finish(), "final first=6 arrow=8 third=30 text=hello")

    def test_without_the_handling_the_toolkit_changes_the_focused_spin_box(self):
        # What the keys do when left to GTK: the reason the handling exists, and the proof that
        # the case above would see a changed value.
        self.start("plain")
        self.desk.run(["xdotool", "key", "--clearmodifiers", "ctrl+Next"])
        changed = wait_for(lambda: [line for line in self.lines() if line.startswith("value first")], 10)
        self.assertTrue(changed, "GTK left the spin box alone: %s" % self.lines())
        final = self.finish()
        self.assertNotIn("first=5 ", final)


if __name__ == "__main__":
    unittest.main()
