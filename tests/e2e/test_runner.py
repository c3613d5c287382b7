"""The native runner itself: how it plays the Unzip command (folders, auto
mode, the scripted answers) and its exit codes."""
import os
import subprocess
import unittest

from e2e_support import SORVEX_RUN, E2ETest, tree, windows_path, write_zipfile


class Runner(E2ETest):
    def setUp(self):
        super().setUp()
        self.archive = write_zipfile(self.path("r.zip"), [("d/a.txt", b"a"), ("b.txt", b"b")])

    def test_usage_errors_exit_with_64(self):
        exe = self.make_sfx(self.archive)
        for args in ([], ["--bogus", exe], ["--answer", "maybe", exe], ["--folder"],
                     [self.path("r.zip")], ["--overwrite=yes", exe], ["--drive", "A", exe],
                     ["--drive", "1=" + self.work, exe], ["--swap", self.work, exe],
                     ["--drive", "A=" + self.work, "A:\\none.exe"]):
            with self.subTest(args=args):
                proc = subprocess.run([SORVEX_RUN, *args], capture_output=True, text=True)
                self.assertEqual(proc.returncode, 64, proc.stderr)  # apart from every code of the program
                self.assertIn("sorvex-run", proc.stderr + proc.stdout)

    def test_option_forms(self):
        # --name=VALUE as well as --name VALUE; "--" ends the options; the
        # first operand ends them too, so that the tail reaches the program.
        exe = self.make_sfx(self.archive)
        forms = {
            "inline value": ["--folder=" + windows_path(self.path("inline")), exe],
            "after --": ["--folder", windows_path(self.path("dashes")), "--", exe],
            "tail": [exe, "-auto", windows_path(self.path("tail"))],
        }
        for label, args in forms.items():
            with self.subTest(label):
                proc = subprocess.run([SORVEX_RUN, *args], capture_output=True, text=True, cwd=self.work)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                folder = {"inline value": "inline", "after --": "dashes", "tail": "tail"}[label]
                self.assertEqual(sorted(tree(self.path(folder))), ["b.txt", "d/", "d/a.txt"])

    def test_answer_that_fits_no_button_stops_the_script(self):
        exe = self.make_sfx(self.archive)
        run = self.run_sfx(exe, windows_path(self.path("out")), answers=["yes"])
        self.assertEqual(run.code, 64)  # the success box has only OK
        self.assertIn("fits no button", run.stderr)

    def test_answers_from_a_file(self):
        exe = self.make_sfx(self.archive)
        out = self.path("out")
        self.assertEqual(self.run_sfx(exe, windows_path(out)).code, 0)
        with open(self.path("answers"), "w") as fh:
            fh.write("no\nCancel\n")
        proc = subprocess.run([SORVEX_RUN, "--answers", self.path("answers"), "--folder",
                               windows_path(out), exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1)
        self.assertEqual([l.split(" | ")[3] for l in proc.stderr.splitlines()
                          if l.startswith("box | ")], ["no", "cancel"])

    def test_folders_the_dialog_proposes(self):
        # "." is the folder that holds the self-extractor.
        exe = self.make_sfx(self.archive, "--folder", ".")
        run = self.run_sfx(exe, cwd="/")
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(tree(self.path("d"))["a.txt"][1], b"a")
        # No folder at all: the TMP folder of the environment.
        exe = self.make_sfx(self.archive, name="plain.exe")
        temp = self.path("temp")
        os.makedirs(temp)
        env = dict(os.environ, TMP=windows_path(temp) + "\\")
        run = self.run_sfx(exe, env=env)
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(sorted(tree(temp)), ["b.txt", "d/", "d/a.txt"])
        # An empty field is refused before any run.
        run = self.run_sfx(exe, "")
        self.assertEqual((run.code, run.texts), (1, ["No folder specified."]))
        self.assertEqual(run.boxes[0].buttons, "ok")

    def test_auto_mode_shows_no_success_box(self):
        exe = self.make_sfx(self.archive, "--auto", "--folder", windows_path(self.path("auto")))
        run = self.run_sfx(exe)
        self.assertEqual((run.code, run.texts), (0, []))
        self.assertEqual(run.stdout.strip(), "2 file(s) unzipped successfully")
        self.assertEqual(sorted(tree(self.path("auto"))), ["b.txt", "d/", "d/a.txt"])

    def test_start_up_that_ends_early_exits_with_one(self):
        exe = self.make_sfx(self.archive, "--info", "Built for the tests")
        run = self.run_sfx(exe, windows_path(self.path("out")), tail=["-info"])
        self.assertEqual((run.code, run.texts), (1, ["Built for the tests"]))
        self.assertFalse(os.path.exists(self.path("out")))


if __name__ == "__main__":
    unittest.main()
