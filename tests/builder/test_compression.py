"""How the builder compresses a folder: libdeflate at level 12 unless --level
says otherwise, --store for no compression, files that do not shrink stored,
files larger than a piece (4 MiB) deflated in pieces that make one stream;
the same bytes whatever the number of threads; and what comes out is read
whole by unzip, 7z, Python's zipfile and the stub's own code (sorvex-run)."""

import hashlib
import os
import random
import tempfile
import zipfile

import sfxfile
from fixtures import BUILDER, TempDirTest, build, run, run_ok, tree_listing, zip_with_info_zip
from sample_data import words
from test_inputs import SfxChecks

RUNNER = os.path.join(os.path.dirname(BUILDER), "sorvex-run")
PIECE = 4 << 20


def write(root, name, body):
    path = os.path.join(root, name)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "wb") as f:
        f.write(body)


def digests(root):
    """Every file and folder below root, files with the SHA-256 of their
    bytes (short to compare and to show when they differ)."""
    return {name: body if body is None else hashlib.sha256(body).hexdigest()
            for name, body in tree_listing(root).items()}


def entries_of(exe):
    with open(exe, "rb") as f:
        data = f.read()
    local, _ = sfxfile.walk_like_stub(data, sfxfile.read_config(data)["archiveStart"])
    return data, {e["name"].decode(): e for e in local}


class LargeFolder(TempDirTest, SfxChecks):
    """A folder with files of several pieces besides the small tree."""

    def setUp(self):
        super().setUp()
        self.big_text = words(2 * PIECE + 12345, 1)  # three pieces, deflated
        self.big_noise = random.Random(2).randbytes(PIECE + 999)  # two pieces that do not shrink: stored
        write(self.tree, "big/text.txt", self.big_text)
        write(self.tree, "big/noise.bin", self.big_noise)
        write(self.tree, "one byte", b"x")
        self.files["big/text.txt"] = self.big_text
        self.files["big/noise.bin"] = self.big_noise

    def test_same_bytes_with_any_number_of_threads(self):
        outputs = {}
        for jobs in ("1", "2", "5"):
            exe = self.path("jobs%s.exe" % jobs)
            r = build(self.tree, exe, "--jobs", jobs)
            self.assertEqual(r.returncode, 0, r.stderr)
            with open(exe, "rb") as f:
                outputs[jobs] = f.read()
        self.assertEqual(outputs["1"], outputs["2"])
        self.assertEqual(outputs["1"], outputs["5"])

    def test_every_reader_extracts_it(self):
        exe = self.path("large.exe")
        r = build(self.tree, exe)
        self.assertEqual(r.returncode, 0, r.stderr)
        data, cfg = self.check_sfx(exe, self.tree)  # unzip -t, 7z t, unzip -d, the stub's walk
        _, by_name = entries_of(exe)
        self.assertEqual(by_name["big/text.txt"]["method"], 8)
        self.assertLess(by_name["big/text.txt"]["csize"], len(self.big_text) // 2)
        self.assertEqual((by_name["big/noise.bin"]["method"], by_name["big/noise.bin"]["csize"]),
                         (0, len(self.big_noise)))
        self.assertEqual(by_name["one byte"]["method"], 0)
        self.assertEqual(by_name["readme.txt"]["method"], 8)
        with zipfile.ZipFile(exe) as z:
            self.assertEqual(z.read("big/text.txt"), self.big_text)
            self.assertIsNone(z.testzip())
        with tempfile.TemporaryDirectory() as out:
            run_ok(["7z", "x", "-tzip", "-bd", "-o" + out, exe])
            self.assertEqual(digests(out), digests(self.tree))
        with tempfile.TemporaryDirectory() as out:
            r = run([RUNNER, "--folder", "Z:" + out.replace("/", "\\"), exe])
            self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
            self.assertEqual(digests(out), digests(self.tree))


class Levels(TempDirTest, SfxChecks):

    def setUp(self):
        super().setUp()
        write(self.tree, "words.txt", words(300000, 3))

    def sizes(self, *options):
        exe = self.path("x.exe")
        r = build(self.tree, exe, *options)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_sfx(exe, self.tree)
        data, by_name = entries_of(exe)
        return data, {name: (e["method"], e["csize"]) for name, e in by_name.items() if not name.endswith("/")}

    def test_level_twelve_is_the_default_and_smallest(self):
        default, default_sizes = self.sizes()
        twelve, _ = self.sizes("--level", "12")
        self.assertEqual(default, twelve)
        one, one_sizes = self.sizes("--level", "1")
        self.assertLess(default_sizes["words.txt"][1], one_sizes["words.txt"][1])

    def test_store_keeps_every_file_as_it_is(self):
        _, sizes = self.sizes("--store")
        for name, body in list(self.files.items()) + [("words.txt", None)]:
            with self.subTest(name):
                length = len(body) if body is not None else 300000
                self.assertEqual(sizes[name], (0, length))

    def test_wrong_values_are_usage_errors(self):
        cases = [
            (["--level", "0"], "--level takes a whole number from 1 to 12 (or --store for no compression), not 0"),
            (["--level", "13"], "--level takes a whole number from 1 to 12"),
            (["--level", "9x"], "not 9x"),
            (["--level="], "--level takes a whole number"),
            (["--level", "-3"], "not -3"),
            (["--store", "--level", "5"], "--store and --level contradict each other"),
            (["--jobs", "0"], "--jobs takes a whole number from 1 to 1024, not 0"),
            (["--jobs", "many"], "not many"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                exe = self.path("bad.exe")
                r = build(self.tree, exe, *options)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(exe))

    def test_a_zip_input_is_copied_as_it_is(self):
        # Info-ZIP's deflate at level 1: --level and --store leave its data
        # alone and say so.
        archive = self.path("in.zip")
        zip_with_info_zip(self.tree, archive, "-1")
        with zipfile.ZipFile(archive) as z:
            expected = {i.filename: (i.compress_type, i.compress_size) for i in z.infolist()}
        for options in (["--level", "12"], ["--store"]):
            with self.subTest(options=options):
                exe = self.path("copied.exe")
                r = build(archive, exe, *options)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("the entries of a ZIP file are copied as they are", r.stderr)
                _, by_name = entries_of(exe)
                self.assertEqual({n: (e["method"], e["csize"]) for n, e in by_name.items()}, expected)


if __name__ == "__main__":
    import unittest
    unittest.main()
