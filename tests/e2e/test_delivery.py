"""Delivering software natively: the exit codes of sorvex-run (the same as the
stub's), silent runs, and the program run after extraction (natively it is
not started: sorvex-run prints its command line)."""

import codecs
import os
import subprocess
import unittest
import zipfile

from e2e_support import E2ETest, windows_path, tree

# The documented exit codes (README, sorvex-build --help).
DONE, CANCELLED, DAMAGED, WRITE, PASSWORD, NOT_STARTED, SKIPPED = 0, 1, 2, 3, 4, 5, 6


class DeliveryTest(E2ETest):
    def archive(self, files=None, password=None):
        """A ZIP file written by Info-ZIP zip: files is {name: bytes}."""
        files = files or {"a.txt": b"first\n" * 40, "sub/b.txt": b"second\n" * 40}
        source = self.path("source")
        for name, data in files.items():
            os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        archive = self.path("input.zip")
        cmd = ["zip", "-q", "-r", "-X"] + (["-P", password] if password else []) + [archive, "."]
        # Made again until "wrong" fails the one-byte password check of every
        # entry (a wrong password passes it once in 256 entries).
        while True:
            if os.path.exists(archive):
                os.remove(archive)
            subprocess.run(cmd, cwd=source, check=True)
            if not password or all(self.rejects(archive, info) for info in zipfile.ZipFile(archive).infolist()):
                return archive

    @staticmethod
    def rejects(archive, info):
        if not info.flag_bits & 1:
            return True
        try:
            zipfile.ZipFile(archive).open(info, pwd=b"wrong").close()
        except RuntimeError:
            return True
        return False

    def damaged(self, name="damaged.exe"):
        """A self-extractor whose stored entry has one data byte changed after
        the build (the builder checks every CRC): its CRC fails."""
        archive = self.path("sound.zip")
        data = b"0123456789" * 20
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_STORED) as z:
            z.writestr("data.txt", data)
        exe = self.make_sfx(archive, "--no-crc", name=name)
        with open(exe, "r+b") as f:
            image = f.read()
            at = image.index(data) + 5
            f.seek(at)
            f.write(bytes([image[at] ^ 1]))
        return exe

    def test_exit_codes_of_the_dialog(self):
        """Each outcome of an Unzip run has its code; only full success is 0."""
        out = self.path("out")
        sound = self.make_sfx(self.archive())
        self.assertEqual(self.run_sfx(sound, windows_path(out)).code, DONE)
        # The existing files: Cancel at the overwrite question, or No (kept).
        self.assertEqual(self.run_sfx(sound, windows_path(out), answers=["cancel"]).code, CANCELLED)
        self.assertEqual(self.run_sfx(sound, windows_path(out), answers=["no", "no"]).code, SKIPPED)
        self.assertEqual(self.run_sfx(sound, windows_path(out), overwrite=True).code, DONE)
        damaged = self.damaged()
        run = self.run_sfx(damaged, windows_path(self.path("out2")))
        self.assertEqual((run.code, run.stdout.strip()), (DAMAGED, "Unzip Aborted"))
        # A folder that cannot be made: a file stands where it should be.
        with open(self.path("blocker"), "w") as f:
            f.write("x")
        run = self.run_sfx(sound, windows_path(self.path("blocker", "inside")))
        self.assertEqual(run.code, WRITE, run.stderr)
        locked = self.make_sfx(self.archive(password="secret"), "--password-prompt", name="locked.exe")
        self.assertEqual(self.run_sfx(locked, windows_path(self.path("out3")), password="wrong").code, PASSWORD)

    def test_silent_run_shows_no_box_and_logs_it(self):
        damaged = self.damaged()
        log = self.path("run.log")
        run = self.run_sfx(damaged, tail=["-silent", windows_path(self.path("out")), "-log", windows_path(log)])
        self.assertEqual(run.code, DAMAGED, run.stderr)
        self.assertEqual(run.boxes, [])
        with open(log, "rb") as f:
            self.assertIn(b"Bad CRC", f.read())

    def test_silent_keywords(self):
        """-silent and /S in any case, a folder and a password file; existing
        files kept and counted, unless the file's overwrite flag is set."""
        archive = self.archive(password="secret")
        locked = self.make_sfx(archive, "--password-prompt")
        overwriting = self.make_sfx(archive, "--password-prompt", "--overwrite", name="over.exe")
        secret = self.path("secret.txt")
        with open(secret, "w") as f:
            f.write("secret\r\n")
        out = self.path("out")
        for exe, keyword, extra, code in [
                (locked, "-silent", [], DONE), (locked, "/s", [], SKIPPED), (overwriting, "/S", [], DONE),
                (locked, "-SILENT", ["-password-file", windows_path(self.path("none"))], PASSWORD)]:
            with self.subTest(keyword=keyword, extra=extra):
                words = [keyword, windows_path(out), "-password-file", windows_path(secret)] + extra
                run = self.run_sfx(exe, tail=words)
                self.assertEqual((run.code, run.boxes), (code, []), run.stderr)
        self.assertEqual(sorted(tree(out)), ["a.txt", "sub/", "sub/b.txt"])
        # Without a password at all: the password's own code, no box.
        run = self.run_sfx(locked, tail=["-silent", windows_path(self.path("out4"))])
        self.assertEqual((run.code, run.boxes), (PASSWORD, []))

    def test_old_command_lines_keep_their_meaning(self):
        """AUTO's folder runs to the end of the tail, "--" included, in a file
        that runs no program; -s followed by more letters is no keyword."""
        exe = self.make_sfx(self.archive())
        run = self.run_sfx(exe, tail=["-auto", windows_path(self.path("out")) + " --", "x"])
        self.assertEqual(run.code, DONE, run.stderr)
        self.assertTrue(os.path.isdir(self.path("out -- x")))
        run = self.run_sfx(exe, windows_path(self.path("out2")), tail=["-silently"])
        self.assertEqual(run.code, DONE)
        self.assertTrue(os.path.exists(self.path("out2", "a.txt")))

    def test_run_command_and_passed_arguments(self):
        exe = self.make_sfx(self.archive({"setup.exe": b"MZ", "a.txt": b"x"}), "--run", "setup.exe /a")
        out = self.path("out")
        run = self.run_sfx(exe, tail=["-silent", windows_path(out), "--", "/quiet", '"two words"'])
        self.assertEqual(run.code, DONE, run.stderr)
        started = [l for l in run.stderr.splitlines() if l.startswith("run | ")]
        self.assertEqual(started, ['run | %s\\setup.exe | "%s\\setup.exe" /a /quiet "two words" | %s'
                                   % (windows_path(out), windows_path(out), windows_path(out))])

    def test_script_refuses_shell_syntax_before_extracting(self):
        """cmd.exe runs a .cmd with delayed expansion off and the folder in
        double quotes: there only % and " are its own; the arguments passed
        on stand outside the quotes. A refusal comes before any file is
        written, with the code of a program not started."""
        exe = self.make_sfx(self.archive({"install.cmd": b"@echo off\r\n", "a.txt": b"x"}), "--run", "install.cmd")
        cases = [
            ("folder (x86)", "Program Files (x86)", ["plain"], DONE),
            ("folder with & and !", "Tools & Co!", [], DONE),
            ("folder with %", "100%", [], NOT_STARTED),
            ("passed &", "out-amp", ["a&calc"], NOT_STARTED),
            ("passed (", "out-paren", ["(x)"], NOT_STARTED),
            ("passed %", "out-percent", ["%PATH%"], NOT_STARTED),
            ("passed quote", "out-quote", ['"a b"'], NOT_STARTED),
        ]
        for label, folder, passed, code in cases:
            with self.subTest(label):
                out = self.path(folder)
                run = self.run_sfx(exe, tail=["-silent", '"%s"' % windows_path(out), "--"] + passed)
                self.assertEqual((run.code, run.boxes), (code, []), run.stderr)
                if code == DONE:
                    self.assertIn('cmd.exe" /d /v:off /c ""%s\\install.cmd"%s"'
                                  % (windows_path(out), "".join(" " + p for p in passed)), run.stderr)
                    self.assertEqual(sorted(tree(out)), ["a.txt", "install.cmd"])
                else:
                    self.assertFalse(os.path.exists(out), "files were extracted before the refusal")
                    self.assertFalse([l for l in run.stderr.splitlines() if l.startswith("run | ")])

    def test_password_file_as_windows_writes_text(self):
        """The first line of the password file, in the encodings Windows
        PowerShell 5.1 and editors write; a line longer than 255 bytes is
        refused with the password's code, never cut."""
        password = "pässwörd"
        exe = self.make_sfx(self.archive(password=password), "--password-prompt")
        longest = "y" * 255
        long_archive = self.path("long.zip")
        subprocess.run(["7z", "a", "-tzip", "-bd", "-p" + longest, "-mem=ZipCrypto", long_archive, "a.txt"],
                       cwd=self.path("source"), check=True, capture_output=True)
        long_exe = self.make_sfx(long_archive, "--password-prompt", name="long.exe")
        le, be = codecs.BOM_UTF16_LE, codecs.BOM_UTF16_BE
        # label, the file's bytes, the self-extractor, the exit code, refused as too long
        cases = [
            ("UTF-8, LF", (password + "\n").encode("utf-8"), exe, DONE, False),
            ("UTF-8, no line end", password.encode("utf-8"), exe, DONE, False),
            ("UTF-8 with BOM, CRLF (Set-Content -Encoding UTF8)",
             codecs.BOM_UTF8 + (password + "\r\nsecond line\r\n").encode("utf-8"), exe, DONE, False),
            ("UTF-16 LE with BOM, CRLF (Out-File, >)", le + (password + "\r\n").encode("utf-16-le"), exe, DONE, False),
            ("UTF-16 LE with BOM, no line end", le + password.encode("utf-16-le"), exe, DONE, False),
            ("UTF-16 BE with BOM, LF", be + (password + "\n").encode("utf-16-be"), exe, DONE, False),
            ("UTF-8 with BOM, wrong password", codecs.BOM_UTF8 + b"wrong\r\n", exe, PASSWORD, False),
            ("255 bytes, taken whole", (longest + "\r\n").encode("utf-8"), long_exe, DONE, False),
            ("255 units, UTF-16 LE", le + longest.encode("utf-16-le"), long_exe, DONE, False),
            ("256 bytes", (longest + "y\r\n").encode("utf-8"), long_exe, PASSWORD, True),
            ("256 units, UTF-16 BE", be + (longest + "y").encode("utf-16-be"), long_exe, PASSWORD, True),
            ("the password, then more", (password + "x" * 300).encode("utf-8"), exe, PASSWORD, True),
        ]
        too_long = b"The first line of the password file is longer than 255 bytes"
        for i, (label, data, sfx, code, refused) in enumerate(cases):
            with self.subTest(label):
                secret, log, out = self.path("secret%d.txt" % i), self.path("run%d.log" % i), self.path("out%d" % i)
                with open(secret, "wb") as f:
                    f.write(data)
                run = self.run_sfx(sfx, utf8_process=True, tail=[
                    "-silent", windows_path(out), "-password-file", windows_path(secret), "-log", windows_path(log)])
                self.assertEqual((run.code, run.boxes), (code, []), run.stderr)
                with open(log, "rb") as f:
                    logged = f.read()
                self.assertEqual(too_long in logged, refused, logged)
                if code == DONE:
                    self.assertIn("a.txt", tree(out))

    def test_temp_folder_is_new_and_removed(self):
        exe = self.make_sfx(self.archive({"setup.exe": b"MZ"}), "--temp", "--run", "setup.exe", "--silent")
        env = dict(os.environ, TMPDIR=self.path("tmp"))
        os.makedirs(self.path("tmp"))
        run = self.run_sfx(exe, env=env)
        self.assertEqual(run.code, DONE, run.stderr)
        started = [l for l in run.stderr.splitlines() if l.startswith("run | ")]
        self.assertEqual(len(started), 1)
        self.assertIn(windows_path(self.path("tmp")) + "\\sfx", started[0])
        self.assertEqual(os.listdir(self.path("tmp")), [])


if __name__ == "__main__":
    unittest.main()
