"""What the tools say on a terminal and elsewhere: the progress line only
when stderr is a terminal and --quiet is not given, --version."""

import os
import pty
import subprocess

from fixtures import BUILDER, TempDirTest, build_args, run

RUNNER = os.environ.get("SORVEX_RUN", os.path.join(os.path.dirname(BUILDER), "sorvex-run"))


def run_on_terminal(args):
    """Runs args with stderr on a pseudo-terminal: (exit status, stdout,
    what the terminal received)."""
    master, slave = pty.openpty()
    proc = subprocess.Popen(args, stdout=subprocess.PIPE, stderr=slave)
    os.close(slave)
    terminal = b""
    while True:
        try:
            chunk = os.read(master, 4096)
        except OSError:  # the other end is closed
            break
        if not chunk:
            break
        terminal += chunk
    stdout = proc.stdout.read()
    proc.stdout.close()
    proc.wait()
    os.close(master)
    return proc.returncode, stdout.decode(), terminal.decode()


class Progress(TempDirTest):

    def test_progress_line_on_a_terminal(self):
        code, stdout, terminal = run_on_terminal(build_args(self.tree, self.path("t.exe")))
        self.assertEqual(code, 0, terminal)
        self.assertIn("\rsorvex-build: ", terminal)
        last = terminal.rstrip("\r\n").split("\r")[-1]
        total = sum(len(b) for b in self.files.values())
        self.assertRegex(last, r"^sorvex-build: 9/9 entries, [0-9.]+ KiB of [0-9.]+ KiB, .*/s")
        self.assertIn("%.1f KiB of %.1f KiB" % (total / 1024, total / 1024), last)
        self.assertIn("wrote", stdout)

    def test_quiet_on_a_terminal_and_nothing_elsewhere(self):
        code, stdout, terminal = run_on_terminal(build_args(self.tree, self.path("q.exe"), "--quiet"))
        self.assertEqual((code, stdout, terminal), (0, "", ""))
        r = run(build_args(self.tree, self.path("p.exe")))  # stderr is a pipe
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertNotIn("entries,", r.stderr)
        self.assertNotIn("\r", r.stderr)

    def test_version(self):
        for tool in (BUILDER, RUNNER):
            with self.subTest(tool=os.path.basename(tool)):
                r = run([tool, "--version"])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertRegex(r.stdout, r"^%s \d+\.\d+\.\d+\n$" % os.path.basename(tool))


if __name__ == "__main__":
    import unittest
    unittest.main()
