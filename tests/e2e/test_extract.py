"""Native end-to-end tests of the extraction: real archives from Info-ZIP zip,
7z and Python's zipfile, made into self-extractors by sorvex-build and run by
sorvex-run; the results compared with Info-ZIP unzip's."""
import os
import random
import shutil
import struct
import subprocess
import unittest
import zipfile

from e2e_support import (SORVEX_BUILD, E2ETest, FIXED_TIME, fails_every_password_check, rename_entry,
                         sample_tree, set_times, tree, windows_path, write_zipfile)

CONFIG_MARKER = b"QRV\x01sfx\x02"
END_RECORD_FIELD = 20  # offset of endRecordOffset in the configuration block


def build_with(tool_args, source, archive):
    subprocess.run(tool_args(archive), cwd=source, check=True, capture_output=True)
    return archive


WRITERS = {
    "zip": lambda a: ["zip", "-q", "-r", a, "."],
    "zip-stored": lambda a: ["zip", "-q", "-r", "-0", a, "."],
    "zip-descriptors": lambda a: ["zip", "-q", "-r", "-fd", a, "."],
    "zip-streamed": lambda a: ["sh", "-c", "zip -q -r - . > '%s'" % a],
    "7z": lambda a: ["7z", "a", "-tzip", "-bd", "-bso0", a, "."],
    "7z-stored": lambda a: ["7z", "a", "-tzip", "-mx0", "-bd", "-bso0", a, "."],
}


class SameAsUnzip(E2ETest):
    """Every writer's archive extracts to what unzip extracts, times included."""

    def setUp(self):
        super().setUp()
        self.source = self.path("source")
        self.files = sample_tree(self.source)

    def check(self, archive):
        run, out = self.extract(archive)
        self.assertCompleted(run, len(self.files))
        self.assertEqual(run.boxes[-1].text, "%d file(s) unzipped successfully" % len(self.files))
        self.assertSameTree(out, self.unzip(archive))
        return out

    def test_writers(self):
        for name, args in WRITERS.items():
            with self.subTest(writer=name):
                archive = build_with(args, self.source, self.path(name + ".zip"))
                out = self.check(archive)
                self.assertTrue(os.path.isdir(os.path.join(out, "empty-folder")))
                self.assertEqual(os.path.getmtime(os.path.join(out, "readme.txt")), FIXED_TIME)

    def test_python_zipfile_mixed_methods(self):
        entries = [("folder/", b""), ("folder/empty/", b""), ("empty.bin", b"")]
        entries += [(rel, data) for rel, data in sorted(self.files.items())]
        archive = self.path("py.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for i, (rel, data) in enumerate(entries):
                info = zipfile.ZipInfo(rel, date_time=(2020, 2, 29, 23, 59, 58))
                info.compress_type = zipfile.ZIP_DEFLATED if i % 2 else zipfile.ZIP_STORED
                z.writestr(info, data)
        run, out = self.extract(archive)
        self.assertCompleted(run, len(self.files) + 1)
        self.assertSameTree(out, self.unzip(archive))

    def test_name_component_of_256_stops_after_the_entries_before(self):
        # Windows takes no name of more than 255 UTF-16 units in a folder, and
        # the builder refuses one, so the local header of a 255-byte name is
        # made to claim 256 bytes in the finished file.
        archive = write_zipfile(self.path("long.zip"),
                                [("first.txt", b"1"), ("x" * 255, b"too long"), ("last.txt", b"3")])
        exe = self.make_sfx(archive)
        with open(exe, "r+b") as fh:
            data = fh.read()
            header = data.find(b"x" * 255) - 30
            self.assertEqual(data[header:header + 4], b"PK\x03\x04")
            fh.seek(header + 26)
            fh.write(struct.pack("<H", 256))
        out = self.path("out")
        run = self.run_sfx(exe, windows_path(out))
        self.assertEqual(run.code, 2)  # a damaged file
        self.assertEqual(run.stdout.strip(), "Unzip Aborted")
        self.assertEqual(run.texts, ["Zip contains filenames longer than are allowed by\nWindows. "
                                     "Sorvex Self-Extractor cannot process this\nZip file."])
        self.assertEqual(sorted(tree(out)), ["first.txt"])


class Damage(E2ETest):
    """Cut and damaged archives: the message, the code, and what stays."""

    def setUp(self):
        super().setUp()
        # Text-like data that deflate shrinks but does not make tiny.
        rng = random.Random(7)
        words = [bytes(rng.choice(b"abcdefghij") for _ in range(rng.randint(2, 9)))
                 for _ in range(500)]
        self.big = b" ".join(rng.choice(words) for _ in range(60000))
        self.archive = write_zipfile(self.path("d.zip"), [
            ("a.txt", b"alpha" * 100), ("big.bin", self.big), ("c.txt", b"charlie")])

    def damaged_sfx(self, damage, keep_end_record_test=False):
        """A self-extractor whose bytes `damage` changes; unless asked, its
        end-record test is switched off so that the damage meets the walk."""
        exe = self.make_sfx(self.archive, *([] if keep_end_record_test else ["--no-crc"]))
        with open(exe, "rb") as fh:
            data = bytearray(fh.read())
        with zipfile.ZipFile(exe) as z:
            infos = {i.filename: i for i in z.infolist()}
        if not keep_end_record_test:
            config = data.find(CONFIG_MARKER) + END_RECORD_FIELD
            data[config:config + 4] = struct.pack("<I", 0)
        data = damage(data, infos)
        with open(exe, "wb") as fh:
            fh.write(data)
        return exe

    @staticmethod
    def data_start(data, info):
        name_length, extra_length = struct.unpack("<HH", data[info.header_offset + 26:
                                                               info.header_offset + 30])
        return info.header_offset + 30 + name_length + extra_length

    def run_damaged(self, exe):
        out = self.path("out")
        return self.run_sfx(exe, windows_path(out)), out

    def read_error(self, exe, code):
        return ("Error reading %s.  Possible cause: bad disk or file transfer error. <%d>"
                % (windows_path(exe), code))

    def test_cut_inside_an_entry(self):
        exe = self.damaged_sfx(lambda d, i: d[:self.data_start(d, i["big.bin"]) + 5000])
        run, out = self.run_damaged(exe)
        self.assertEqual(run.code, 2)  # a damaged file
        self.assertEqual(run.texts, [self.read_error(exe, 2)])
        self.assertEqual(run.stdout.strip(), "Unzip Aborted")
        self.assertEqual(tree(out)["a.txt"][1], b"alpha" * 100)
        self.assertNotIn("c.txt", tree(out))

    def test_cut_after_the_central_directory(self):
        def cut(data, infos):
            return data[:data.rfind(b"PK\x05\x06")]
        exe = self.damaged_sfx(cut)
        run, out = self.run_damaged(exe)
        self.assertEqual(run.code, 2)  # a damaged file
        self.assertEqual(run.texts, [self.read_error(exe, 9)])
        self.assertSameTree(out, self.unzip(self.archive))  # every entry is out

    def test_cut_file_is_refused_at_start_up(self):
        exe = self.damaged_sfx(lambda d, i: d[:self.data_start(d, i["big.bin"]) + 5000],
                               keep_end_record_test=True)
        run, out = self.run_damaged(exe)
        self.assertEqual(run.code, 2)  # a damaged file
        self.assertEqual(run.texts, ["Zip file is damaged, truncated, or has been changed since "
                                     "it was created.   If you downloaded this file, try "
                                     "downloading again."])
        self.assertFalse(os.path.exists(out))

    def test_damaged_byte_in_a_deflated_entry(self):
        def flip(data, infos):
            at = self.data_start(data, infos["big.bin"]) + infos["big.bin"].compress_size // 2
            data[at] ^= 0x55
            return data
        exe = self.damaged_sfx(flip, keep_end_record_test=True)
        run, out = self.run_damaged(exe)
        self.assertEqual(run.code, 2)  # a damaged file
        self.assertEqual(len(run.boxes), 1)
        target = windows_path(os.path.join(out, "big.bin"))
        self.assertRegex(run.texts[0], r"^ZIP damaged: file %s: Bad CRC [0-9a-f]{8} \(should be "
                         r"%08x\)\.  Possible cause: file transfer error\.$"
                         % (target.replace("\\", "\\\\"), zipfile.crc32(self.big)))
        self.assertEqual(tree(out)["a.txt"][1], b"alpha" * 100)
        self.assertTrue(os.path.exists(os.path.join(out, "big.bin")))  # stays, as decoded


class Encryption(E2ETest):
    def setUp(self):
        super().setUp()
        self.source = self.path("source")
        self.files = sample_tree(self.source)

    def encrypted(self, writer, reject=None):
        """An archive of the source under the password s3cret. With reject,
        made again until that password fails the check of every entry: the
        check covers one byte, so a wrong password passes it for about one
        archive in 256 (and the run then stops at a bad CRC instead)."""
        archive = self.path(writer + ".zip")
        args = {"zip": ["zip", "-q", "-r", "-P", "s3cret", archive, "."],
                "7z": ["7z", "a", "-tzip", "-ps3cret", "-mem=ZipCrypto", "-bd", "-bso0", archive,
                       "."]}[writer]
        for _ in range(100):
            if os.path.exists(archive):
                os.remove(archive)
            subprocess.run(args, cwd=self.source, check=True)
            if reject is None or fails_every_password_check(archive, reject):
                return archive
        self.fail("%s keeps passing the password check" % reject)

    def test_right_password(self):
        for writer in ("zip", "7z"):
            with self.subTest(writer=writer):
                archive = self.encrypted(writer)
                run, out = self.extract(archive, "--password-prompt", password="s3cret")
                self.assertCompleted(run, len(self.files))
                self.assertSameTree(out, self.unzip(archive, password="s3cret"))

    def test_wrong_missing_and_cancelled_password(self):
        archive = self.encrypted("zip", reject="wrong")
        run, out = self.extract(archive, "--password-prompt", password="wrong")
        self.assertEqual((run.code, run.texts), (4, ["Incorrect password specified"]))
        self.assertEqual([p for p, (kind, _, _) in tree(out).items() if kind == "file"], [])
        # The password dialog cancelled: the Unzip command stops before any run.
        run, out = self.extract(archive, "--password-prompt")
        self.assertEqual((run.code, run.texts, run.stdout), (1, [], ""))
        self.assertFalse(os.path.exists(out))
        # No dialog when the self-extractor does not announce a password.
        run, out = self.extract(archive, "--no-password-prompt")
        self.assertEqual((run.code, run.texts), (4, ["No password specified"]))


class HostileNames(E2ETest):
    """Names that point outside, at devices or at patterns: nothing is written
    outside the Unzip To folder, and each name is either kept inside or refused
    with a message that names it. The builder refuses the latter up front; to
    see the self-extractor refuse them too, the names are written into a built
    one over a harmless name of the same length."""

    CLEANED = {
        "../x": "x", "..\\x": "x", "a/../../x": "a/x", "/abs/x": "abs/x", "C:x": "x",
        "C:\\x": "x", "\\\\srv\\share\\x": "srv/share/x", "a:b": "b",
    }
    REFUSED = ["ab:c", "*", "?", "CON", "nul.txt", "dir/aux", "COM1", "lpt2.log", "a|b",
               "x<y>", "q\"uote", "ctl\x01"]

    def test_names(self):
        for name in list(self.CLEANED) + self.REFUSED:
            with self.subTest(name=name):
                jail = self.path("jail")
                shutil.rmtree(jail, ignore_errors=True)
                os.makedirs(jail)
                refused = name not in self.CLEANED
                stand_in = "~" * len(name) if refused else name
                if refused:
                    hostile = write_zipfile(self.path("r.zip"), [("first.txt", b"1"), (name, b"payload")])
                    proc = subprocess.run([SORVEX_BUILD, hostile, "-o", self.path("refused.exe")],
                                          capture_output=True, text=True)
                    self.assertEqual(proc.returncode, 1)
                    self.assertIn("would refuse to unzip", proc.stderr)
                archive = write_zipfile(self.path("h.zip"), [("first.txt", b"1"), (stand_in, b"payload")])
                exe = self.make_sfx(archive)
                if refused:
                    rename_entry(exe, stand_in.encode(), name.encode())
                run = self.run_sfx(exe, windows_path(os.path.join(jail, "out")))
                outside = [p for p in tree(jail) if not p.startswith("out/") and p != "out/"]
                self.assertEqual(outside, [])
                got = {p: d for p, (k, d, _) in tree(os.path.join(jail, "out")).items() if k == "file"}
                if not refused:
                    self.assertEqual(run.code, 0, run.stderr)
                    self.assertEqual(got, {"first.txt": b"1", self.CLEANED[name]: b"payload"})
                else:
                    self.assertEqual(run.code, 2)  # refused as damaged
                    self.assertEqual(run.texts, [
                        "Zip contains a filename that could not be unzipped safely:\n%s\n"
                        "Sorvex Self-Extractor cannot process this Zip file." % name])
                    self.assertEqual(got, {"first.txt": b"1"})


class Overwrite(E2ETest):
    def setUp(self):
        super().setUp()
        self.archive = write_zipfile(self.path("o.zip"), [
            ("a.txt", b"new a"), ("b.txt", b"new b"), ("c.txt", b"new c")])
        self.out = self.path("out")
        self.exe = self.make_sfx(self.archive)

    def existing(self):
        shutil.rmtree(self.out, ignore_errors=True)
        os.makedirs(self.out)
        for name in ("a.txt", "b.txt"):
            with open(os.path.join(self.out, name), "wb") as fh:
                fh.write(b"old " + name.encode())
            os.utime(os.path.join(self.out, name), (1000000000, 1000000000))

    def contents(self):
        return {p: d for p, (_, d, _) in tree(self.out).items()}

    def question(self, name):
        return "File %s already exists.  Overwrite file?" % windows_path(os.path.join(self.out, name))

    def test_yes_no_cancel(self):
        self.existing()
        run = self.run_sfx(self.exe, windows_path(self.out), answers=["yes", "no"])
        self.assertCompleted(run, 2, code=6)  # b.txt kept
        self.assertEqual(run.texts[:2], [self.question("a.txt"), self.question("b.txt")])
        self.assertEqual([b.buttons for b in run.boxes[:2]], ["yes/no/cancel"] * 2)
        self.assertEqual(self.contents(), {"a.txt": b"new a", "b.txt": b"old b.txt",
                                           "c.txt": b"new c"})
        self.assertEqual(os.path.getmtime(os.path.join(self.out, "b.txt")), 1000000000)

        self.existing()
        run = self.run_sfx(self.exe, windows_path(self.out), answers=["cancel"])
        self.assertEqual((run.code, run.stdout.strip()), (1, "Unzip Aborted"))
        self.assertEqual(self.contents(), {"a.txt": b"old a.txt", "b.txt": b"old b.txt"})

    def test_no_question_when_overwriting_is_set(self):
        for how in ("check box", "built in"):
            with self.subTest(how=how):
                self.existing()
                if how == "check box":
                    run = self.run_sfx(self.exe, windows_path(self.out), overwrite=True)
                else:
                    exe = self.make_sfx(self.archive, "--overwrite", name="ow.exe")
                    run = self.run_sfx(exe, windows_path(self.out))
                self.assertCompleted(run, 3)
                self.assertEqual(len(run.boxes), 1)  # the success box only
                self.assertEqual(self.contents(), {"a.txt": b"new a", "b.txt": b"new b",
                                                   "c.txt": b"new c"})

    def test_cautious_user_keeps_every_file(self):
        self.existing()
        run = self.run_sfx(self.exe, windows_path(self.out))
        self.assertCompleted(run, 1, code=6)
        self.assertEqual([b.answer for b in run.boxes], ["no", "no", "ok"])


if __name__ == "__main__":
    unittest.main()
