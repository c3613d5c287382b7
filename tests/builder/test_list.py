"""sorvex-build --list: what a self-extractor holds and whether the checks
of its start-up would pass, read from the file alone."""

import os
import re
import shutil
import zlib

import sfxfile
from fixtures import BUILDER, TempDirTest, build, run, run_ok, real_stubs, stub_file, synthetic_stub


def list_sfx(path):
    return run([BUILDER, "--list", path])


def check_lines(listing):
    """{check name: its verdict} from the "Checks at start-up" lines."""
    part = listing.split("Checks at start-up:\n", 1)[1]
    return {m.group(1): m.group(2) for m in re.finditer(r"^  (\S+(?: \S+)?) +(passes|skipped.*|FAILS.*)$", part, re.M)}


class Listing(TempDirTest):

    def built(self, *options, stub=None, name="l.exe"):
        exe = self.path(name)
        r = build(self.tree, exe, *options, stub=stub)
        self.assertEqual(r.returncode, 0, r.stderr)
        return exe

    def test_stub_crc_flags_and_texts(self):
        for arch, stub in real_stubs().items():
            for options in ([], ["--crc-from-sections"]):
                with self.subTest(arch=arch, options=options):
                    exe = self.built("--folder", "C:\\Program Files\\Sample", "--message", "Two\nlines",
                                     "--caption", "Cap", "--info", "Made by the tests", "--overwrite",
                                     "--startup-buttons", "okcancel", *options, stub=stub)
                    with open(exe, "rb") as f:
                        data = f.read()
                    cfg = sfxfile.read_config(data)
                    r = list_sfx(exe)
                    self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    self.assertIn("%s: %s stub" % (exe, arch), r.stdout)
                    self.assertIn("stub CRC: %08x over bytes %d to %d" % (
                        sfxfile.stub_crc(data), sfxfile.crc_start(data, cfg["flags"]), cfg["archiveStart"]),
                        r.stdout)
                    names = "OVERWRITE CAPTION" + (" CRC_FROM_SECTIONS" if options else "") + \
                            " STARTUP_BUTTONS STARTUP_OKCANCEL"
                    self.assertIn("flags:    %08x %s\n" % (cfg["flags"], names), r.stdout)
                    for line in ('folder:   "C:\\Program Files\\Sample"', 'message:  "Two\\nlines"',
                                 'caption:  "Cap"', 'info:     "Made by the tests"'):
                        self.assertIn(line + "\n", r.stdout)
                    self.assertEqual(set(check_lines(r.stdout).values()), {"passes"})

    def test_entries_as_unzip_lists_them(self):
        # Entry lines and totals agree with Info-ZIP's own listing.
        exe = self.built()
        ours = list_sfx(exe).stdout.splitlines()
        theirs = run_ok(["unzip", "-l", exe]).stdout.splitlines()
        table = theirs[theirs.index("  Length      Date    Time    Name"):]
        start = ours.index(table[0])
        self.assertEqual(ours[start:start + len(table)], table)
        self.assertIn("9 files", table[-1])

    def test_no_stub_crc_is_a_skipped_check(self):
        r = list_sfx(self.built("--no-crc"))
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("stub CRC: none", r.stdout)
        self.assertEqual(check_lines(r.stdout)["stub CRC"], "skipped (stubCrc is 0)")

    def test_each_failing_check_is_named_and_fails_the_exit_status(self):
        good = self.built()
        cases = [  # patch (sfxfile's syntax), the check that fails
            (["stubCrc=0x12345678"], "stub CRC"),
            (["xor@archiveStart-1=0x20", "--keep-crc"], "stub CRC"),  # the header text is covered
            (["endRecordOffset=archiveStart+4"], "end record"),
            (["endRecordOffset=0x7FFFFFF0"], "end record"),
            (["entryPoint=0x1234"], "entry point"),
            (["completeMarker=0"], "completeness"),
            (["headerTextOffset=archiveStart+1"], "header text"),
        ]
        for patch, failing in cases:
            with self.subTest(patch=patch):
                exe = self.path("patched.exe")
                shutil.copy(good, exe)
                self.assertEqual(sfxfile.main(["sfxfile", exe] + patch), 0)
                r = list_sfx(exe)
                self.assertEqual(r.returncode, 1, r.stdout)
                checks = check_lines(r.stdout)
                self.assertTrue(checks[failing].startswith("FAILS"), r.stdout)
                self.assertEqual([name for name, verdict in checks.items() if verdict.startswith("FAILS")],
                                 [failing])

    def test_a_bare_stub_is_incomplete(self):
        stub = real_stubs()["x86"]
        r = list_sfx(stub)
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertTrue(check_lines(r.stdout)["completeness"].startswith("FAILS"))

    def test_not_a_self_extractor(self):
        cases = [
            ("text file", self.path("tree/readme.txt"), "not a Windows executable"),
            ("program without a block", stub_file("plain.exe", synthetic_stub(marker=False)),
             "no configuration block"),
        ]
        for label, path, message in cases:
            with self.subTest(label):
                r = list_sfx(path)
                self.assertEqual(r.returncode, 1)
                self.assertIn(message, r.stderr)

    def test_list_takes_no_input(self):
        r = run([BUILDER, "--list", self.built(), self.tree])
        self.assertEqual(r.returncode, 2)
        self.assertIn("--list takes one FILE", r.stderr)


if __name__ == "__main__":
    import unittest
    unittest.main()
