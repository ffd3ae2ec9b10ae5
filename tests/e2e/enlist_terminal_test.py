"""enlist at a real terminal (a tmux pane): prompts show before each answer
is typed, and the rest of the type line answers the method prompt at once."""

import json
import shlex
import shutil
import unittest

import harness

WAIT = 30  # seconds for any one thing to appear on the screen


@unittest.skipUnless(shutil.which("tmux"), "tmux is not installed")
class TerminalTest(harness.ScratchTestCase):

    def setUp(self):
        super().setUp()
        self.terminal = harness.TmuxTerminal(self, "enlist-e2e", WAIT)

    def test_rest_of_type_line_answers_method_prompt(self):
        self.write("type.lst", "Recon\nScanner\nFuzzer\n")
        command = "cd %s && %s -url https://example.org/x; echo EXIT=$?; " \
                  "sleep %d" % (shlex.quote(self.dir),
                                shlex.quote(harness.ENLIST), WAIT * 4)
        self.terminal.start(command, 120, 40)
        self.terminal.wait_for("[+] What is name?")
        self.terminal.type_line("tool")
        self.terminal.wait_for("[+] Input Description?")
        self.terminal.type_line("finds things")
        self.terminal.wait_for("What is type?")
        self.terminal.type_line("2 XSS")
        shown = self.terminal.wait_for("EXIT=")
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
