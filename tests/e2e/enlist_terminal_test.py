"""enlist at a real terminal (a tmux pane): prompts show before each answer
is typed, and the rest of the type line answers the method prompt at once."""

import json
import os
import shlex
import shutil
import subprocess
import time
import unittest

import harness

WAIT = 30  # seconds for any one thing to appear on the screen


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TerminalTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        # A server of our own, so that no other tmux session is touched.
        self.socket = "enlist-e2e-%d" % os.getpid()
        self.addCleanup(subprocess.run,
                        ["tmux", "-L", self.socket, "kill-server"],
                        capture_output=True, timeout=WAIT)

    def tmux(self, *args):
        return subprocess.run(["tmux", "-L", self.socket] + list(args),
                              capture_output=True, check=True, timeout=WAIT,
                              text=True).stdout

    def screen(self):
        return self.tmux("capture-pane", "-p", "-t", "t")

    def wait_for(self, text):
        deadline = time.monotonic() + WAIT
        while True:
            shown = self.screen()
            if text in shown:
                return shown
            if time.monotonic() > deadline:
                self.fail("%r never appeared; the screen:\n%s" % (text, shown))
            time.sleep(0.05)

    def type_line(self, text):
        self.tmux("send-keys", "-t", "t", "-l", text)
        self.tmux("send-keys", "-t", "t", "Enter")

    def test_rest_of_type_line_answers_method_prompt(self):
        self.write("type.lst", "Recon\nScanner\nFuzzer\n")
        command = "cd %s && %s -url https://example.org/x; echo EXIT=$?; " \
                  "sleep %d" % (shlex.quote(self.dir),
                                shlex.quote(harness.ENLIST), WAIT * 4)
        self.tmux("new-session", "-d", "-s", "t", "-x", "120", "-y", "40",
                  "sh", "-c", command)
        self.wait_for("[+] What is name?")
        self.type_line("tool")
        self.wait_for("[+] Input Description?")
        self.type_line("finds things")
        self.wait_for("What is type?")
        self.type_line("2 XSS")
        shown = self.wait_for("EXIT=")
        self.assertIn("EXIT=0", shown)
        lines = shown.splitlines()
        self.assertEqual(lines[:12], [
            "[+] What is name?", "tool",
            "[+] Input Description?", "finds things",
            "Successfully Opened type.lst",
            "[0] Recon", "[1] Scanner", "[2] Fuzzer",
            "What is type?", "2 XSS", "Fuzzer",
            "[+] What is method(e.g XSS, WVS, SSL, ETC..)?",
        ])
        entry = json.loads(self.read("data.json"))["tool"]
        self.assertEqual((entry["Type"], entry["Method"]), ("Fuzzer", "XSS"))
        self.assertTrue(entry["Data"].startswith(
            "| Fuzzer/XSS  | [tool](https://example.org/x) |  finds things|"))


if __name__ == "__main__":
    unittest.main()
