"""Self-extractors built from archives of other writers and from folders:
readable by unzip and 7z, walkable the way the stub walks, with the
configuration block, the header text and the PE headers as laid down."""

import calendar
import os
import shutil
import struct
import subprocess
import time
import zipfile

import sfxfile
from fixtures import (TempDirTest, build, build_args, extract_and_compare, run, run_ok, zip_with_7z, zip_with_bsdtar,
                      zip_with_info_zip, zip_with_info_zip_streamed, zip_with_python)


class SfxChecks:
    """Checks every self-extractor must pass, whatever its input."""

    def check_sfx(self, exe, tree=None, password=None):
        with open(exe, "rb") as f:
            data = f.read()
        cfg = sfxfile.read_config(data)
        pe = sfxfile.Pe(data)
        # Readers written by others accept it.
        pw = ["-P", password] if password else []
        run_ok(["unzip", "-tq"] + pw + [exe])
        run_ok(["7z", "t", "-bd", exe])
        listing = run_ok(["7z", "t", "-tzip", "-bd"] + (["-p" + password] if password else []) + [exe]).stdout
        self.assertIn("Everything is Ok", listing)
        if tree:
            extract_and_compare(self, exe, tree, *pw)
        # The stub's walk reaches the end record; local headers carry the
        # true values of the central directory.
        local, end = sfxfile.walk_like_stub(data, cfg["archiveStart"])
        central, central_end = sfxfile.central_directory(data)
        self.assertEqual(end, cfg["endRecordOffset"])
        self.assertEqual(central_end, end)
        self.assertEqual(len(local), len(central))
        for l, c in zip(local, central):
            self.assertEqual((l["offset"], l["name"], l["crc"], l["csize"], l["usize"], l["flags"]),
                             (c["local"], c["name"], c["crc"], c["csize"], c["usize"], c["flags"]))
            if not l["flags"] & 1:
                body = sfxfile.entry_payload(data, l)
                self.assertEqual(len(body), l["usize"])
        # Configuration block.
        self.assertEqual(cfg["completeMarker"], 0xFFFF)
        self.assertEqual(cfg["entryPointRva"], pe.entry_point)
        self.assertEqual(cfg["totalSize"], sum(c["usize"] for c in central))
        self.assertEqual(cfg["stubCrc"], sfxfile.stub_crc(data))
        self.assertEqual(pe.checksum, sfxfile.pe_checksum(data))
        # Section: header text first, archive after it, zero padding.
        last = pe.sections[-1]
        self.assertEqual(last["name"], b"_sorvex_")
        self.assertEqual(last["roff"], cfg["headerTextOffset"])
        self.assertEqual(last["roff"] + last["rsize"], len(data))
        comment_length = struct.unpack_from("<H", data, end + 20)[0]
        archive_end = end + 22 + comment_length
        self.assertEqual(last["roff"] + last["vsize"], archive_end)
        self.assertEqual(data[archive_end:], b"\0" * (len(data) - archive_end))
        return data, cfg


class FromArchives(TempDirTest, SfxChecks):
    """A table of writers; each archive is built and checked the same way."""

    WRITERS = {
        "info-zip": lambda tree, out: zip_with_info_zip(tree, out),
        "info-zip stored": lambda tree, out: zip_with_info_zip(tree, out, "-0"),
        "info-zip streamed (descriptors)": lambda tree, out: zip_with_info_zip_streamed(tree, out),
        "info-zip streamed, no zip64": lambda tree, out: zip_with_info_zip_streamed(tree, out, "-fz-"),
        "7z": lambda tree, out: zip_with_7z(tree, out),
        "7z stored": lambda tree, out: zip_with_7z(tree, out, "-mx0"),
        "python zipfile with comments": lambda tree, out: zip_with_python(tree, out, comment=b"archive comment"),
        "python zipfile streamed (descriptors)": lambda tree, out: zip_with_python(tree, out, streamed=True),
        "info-zip with ZIP64 records (-fz)": lambda tree, out: zip_with_info_zip(tree, out, "-fz"),
        "python zipfile with ZIP64 records": lambda tree, out: zip_with_python(tree, out, force_zip64=True),
        "bsdtar (descriptors)": lambda tree, out: zip_with_bsdtar(tree, out),
        "bsdtar stored": lambda tree, out: zip_with_bsdtar(tree, out, "--options", "zip:compression=store"),
        "bsdtar of the folder dot (names begin with dot slash)": lambda tree, out: zip_with_bsdtar(tree, out, dot=True),
    }

    def test_writers(self):
        for label, writer in self.WRITERS.items():
            with self.subTest(writer=label):
                archive, exe = self.path(label + ".zip"), self.path(label + ".exe")
                writer(self.tree, archive)
                r = build(archive, exe)
                self.assertEqual(r.returncode, 0, r.stderr)
                data, _ = self.check_sfx(exe, self.tree)
                with zipfile.ZipFile(archive) as z:
                    self.assertEqual(sorted(i.filename for i in z.infolist()),
                                     sorted(i.filename for i in zipfile.ZipFile(exe).infolist()))
                    if z.comment:
                        self.assertEqual(zipfile.ZipFile(exe).comment, z.comment)

    def test_info_zip_reading_a_pipe(self):
        # zip - - (data from a pipe, size unknown while writing): ZIP64
        # sizes in the local header and ZIP64 end records, values that fit.
        archive, exe = self.path("pipe.zip"), self.path("pipe.exe")
        with open(archive, "wb") as f:
            subprocess.run(["zip", "-q", "-", "-"], input=self.files["readme.txt"], stdout=f, check=True)
        with open(archive, "rb") as f:
            raw = f.read()
        self.assertIn(b"PK\x06\x06", raw)  # the ZIP64 end record
        self.assertEqual(struct.unpack_from("<I", raw, 18)[0], 0xFFFFFFFF)  # local size deferred to ZIP64
        r = build(archive, exe)
        self.assertEqual(r.returncode, 0, r.stderr)
        data, cfg = self.check_sfx(exe)
        local, _ = sfxfile.walk_like_stub(data, cfg["archiveStart"])
        self.assertEqual([e["name"] for e in local], [b"-"])
        self.assertEqual(sfxfile.entry_payload(data, local[0]), self.files["readme.txt"])
        self.assertNotIn(b"PK\x06\x06", data)
        self.assertEqual(struct.unpack_from("<H", data, local[0]["offset"] + 4)[0], 20)  # version needed

    def test_descriptor_entries_get_true_local_headers(self):
        # A streamed Info-ZIP archive has zero CRC and sizes in its local
        # headers; the stub would stop at the first entry without the fix-up.
        archive, exe = self.path("s.zip"), self.path("s.exe")
        zip_with_info_zip_streamed(self.tree, archive)
        with open(archive, "rb") as f:
            raw = f.read()
        first = raw.find(sfxfile.SIG_LOCAL)
        self.assertEqual(struct.unpack_from("<HI", raw, first + 6)[0] & 8, 8)
        self.assertEqual(struct.unpack_from("<I", raw, first + 18)[0], 0)  # compressed size unknown
        self.assertEqual(build(archive, exe).returncode, 0)
        with open(exe, "rb") as f:
            data = f.read()
        local, _ = sfxfile.walk_like_stub(data, sfxfile.read_config(data)["archiveStart"])
        by_name = {e["name"].decode(): e for e in local}
        self.assertEqual(sfxfile.entry_payload(data, by_name["readme.txt"]), self.files["readme.txt"])
        self.assertTrue(all(e["flags"] & 8 for e in local if not e["name"].endswith(b"/")))
        for e in (e for e in local if e["flags"] & 8):  # the descriptor repeats the header
            at = e["data"] + e["csize"]
            self.assertEqual(data[at:at + 16], sfxfile.SIG_DESCRIPTOR + struct.pack("<III", e["crc"], e["csize"],
                                                                                     e["usize"]))

    def test_encrypted_archives(self):
        writers = {
            "info-zip streamed (descriptors)": lambda out: zip_with_info_zip_streamed(self.tree, out, "-P", "secret"),
            "7z ZipCrypto": lambda out: zip_with_7z(self.tree, out, "-psecret", "-mem=ZipCrypto"),
            "bsdtar traditional": lambda out: zip_with_bsdtar(self.tree, out, "--options", "zip:encryption=traditional",
                                                              "--passphrase", "secret"),
        }
        for label, writer in writers.items():
            with self.subTest(writer=label):
                archive, exe = self.path(label + ".zip"), self.path(label + ".exe")
                writer(archive)
                r = build(archive, exe)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("encrypted", r.stderr)  # data not checked without the password
                data, cfg = self.check_sfx(exe, self.tree, password="secret")
                self.assertEqual(cfg["flags"] & sfxfile.SFX_PASSWORD, sfxfile.SFX_PASSWORD)

    def test_prepended_data(self):
        # Bytes in front of an archive, its offsets either counted from the
        # first local header (plain concatenation) or adjusted (zip -A).
        archive = self.path("a.zip")
        zip_with_info_zip(self.tree, archive)
        with open(archive, "rb") as f:
            body = f.read()
        for label, adjust in (("concatenated", False), ("adjusted", True)):
            with self.subTest(label):
                joined, exe = self.path(label + ".zip"), self.path(label + ".exe")
                with open(joined, "wb") as f:
                    f.write(b"MZ prepended program " * 300 + body)
                if adjust:
                    run_ok(["zip", "-q", "-A", joined])
                r = build(joined, exe)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.check_sfx(exe, self.tree)

    def test_self_extractor_as_input(self):
        # A self-extractor is a ZIP with a program in front: it can be rebuilt.
        archive, first, second = self.path("a.zip"), self.path("1.exe"), self.path("2.exe")
        zip_with_7z(self.tree, archive)
        self.assertEqual(build(archive, first).returncode, 0)
        r = build(first, second, "--auto")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.check_sfx(second, self.tree)

    def test_empty_archive(self):
        archive, exe = self.path("empty.zip"), self.path("empty.exe")
        zipfile.ZipFile(archive, "w").close()
        r = build(archive, exe)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("no entries", r.stderr)
        with open(exe, "rb") as f:
            data = f.read()
        cfg = sfxfile.read_config(data)
        self.assertEqual(cfg["endRecordOffset"], cfg["archiveStart"])
        self.assertEqual(sfxfile.walk_like_stub(data, cfg["archiveStart"]), ([], cfg["archiveStart"]))

    def test_names_outside_the_folder_are_warned_about(self):
        archive, exe = self.path("bad.zip"), self.path("bad.exe")
        with zipfile.ZipFile(archive, "w") as z:
            for name in ("../up.txt", "/abs.txt", "C:/drive.txt", "ok/../../x.txt", "fine/name.txt"):
                z.writestr(name, b"x")
        r = build(archive, exe)
        self.assertEqual(r.returncode, 0, r.stderr)
        for name in ("../up.txt", "/abs.txt", "C:/drive.txt", "ok/../../x.txt"):
            self.assertIn('"%s" points outside' % name, r.stderr)
        self.assertNotIn("fine/name.txt", r.stderr)


class FromFolder(TempDirTest, SfxChecks):

    def test_folder_input(self):
        exe = self.path("tree.exe")
        r = build(self.tree, exe)
        self.assertEqual(r.returncode, 0, r.stderr)
        data, cfg = self.check_sfx(exe, self.tree)
        local, _ = sfxfile.walk_like_stub(data, cfg["archiveStart"])
        names = [e["name"].decode() for e in local]
        self.assertEqual(names, sorted(names))
        self.assertEqual(names, ["data/", "data/deep/", "data/deep/deeper/",
                                 "data/deep/deeper/note with spaces.txt", "data/empty.txt", "data/random.bin",
                                 "empty folder/", "readme.txt", "z-last.txt"])
        by_name = {e["name"].decode(): e for e in local}
        self.assertEqual(by_name["readme.txt"]["method"], 8)  # compressible: deflated
        self.assertEqual(by_name["data/random.bin"]["method"], 0)  # incompressible: stored
        self.assertEqual((by_name["data/empty.txt"]["csize"], by_name["data/empty.txt"]["usize"]), (0, 0))
        self.assertEqual((by_name["empty folder/"]["csize"], by_name["empty folder/"]["method"]), (0, 0))

    def test_dos_times_come_from_the_files(self):
        cases = {  # local time of the file: expected DOS (date, time)
            (2021, 6, 15, 13, 45, 31): (((2021 - 1980) << 9) | (6 << 5) | 15, (13 << 11) | (45 << 5) | 15),
            (1975, 1, 1, 0, 0, 0): ((1 << 5) | 1, 0),  # before 1980: pinned to its start
        }
        for stamp, expected in cases.items():
            with self.subTest(stamp=stamp):
                when = time.mktime(stamp + (0, 0, -1))
                os.utime(os.path.join(self.tree, "readme.txt"), (when, when))
                exe = self.path("t.exe")
                self.assertEqual(build(self.tree, exe).returncode, 0)
                with open(exe, "rb") as f:
                    data = f.read()
                local, _ = sfxfile.walk_like_stub(data, sfxfile.read_config(data)["archiveStart"])
                entry = [e for e in local if e["name"] == b"readme.txt"][0]
                self.assertEqual((entry["date"], entry["time"]), expected)

    def test_same_tree_same_file(self):
        first, second = self.path("1.exe"), self.path("2.exe")
        self.assertEqual(build(self.tree, first).returncode, 0)
        self.assertEqual(build(self.tree, second).returncode, 0)
        with open(first, "rb") as a, open(second, "rb") as b:
            self.assertEqual(a.read(), b.read())

    def copy_in_other_order(self, copy):
        """The tree again, every file and folder created in reverse order
        (other inodes, another directory order), with the same modification
        times and other access times."""
        paths = []
        for folder, dirs, names in os.walk(self.tree):
            rel = os.path.relpath(folder, self.tree)
            paths += [os.path.normpath(os.path.join(rel, n)) for n in dirs + names]
        os.makedirs(copy)
        for rel in sorted(paths, reverse=True):
            source, target = os.path.join(self.tree, rel), os.path.join(copy, rel)
            os.makedirs(os.path.dirname(target), exist_ok=True)
            if os.path.isdir(source):
                os.makedirs(target, exist_ok=True)
            else:
                shutil.copyfile(source, target)
        for rel in sorted(paths, key=lambda p: -p.count(os.sep)):  # folders after what they hold
            when = os.stat(os.path.join(self.tree, rel)).st_mtime_ns
            os.utime(os.path.join(copy, rel), ns=(when - 86400 * 10**9, when))

    def test_same_tree_elsewhere_same_file(self):
        copy = self.path("copy")
        self.copy_in_other_order(copy)
        for label, env in (("local time", {}), ("SOURCE_DATE_EPOCH", {"SOURCE_DATE_EPOCH": "2000000000"})):
            with self.subTest(label):
                first, second = self.path("1.exe"), self.path("2.exe")
                environment = dict(os.environ, **env)
                self.assertEqual(run(build_args(self.tree, first), env=environment).returncode, 0)
                self.assertEqual(run(build_args(copy, second), env=environment).returncode, 0)
                with open(first, "rb") as a, open(second, "rb") as b:
                    self.assertEqual(a.read(), b.read())

    def test_source_date_epoch_caps_times_in_utc(self):
        # 2021-06-15 13:45:30 UTC; a file from 2030 is taken at that time, an
        # older one keeps its own; both as UTC in every time zone.
        epoch = calendar.timegm((2021, 6, 15, 13, 45, 30))
        older = calendar.timegm((2019, 1, 2, 3, 4, 6))
        os.utime(os.path.join(self.tree, "readme.txt"), (older, older))
        os.utime(os.path.join(self.tree, "z-last.txt"), (epoch + 9 * 365 * 86400,) * 2)
        expected = {
            b"readme.txt": (((2019 - 1980) << 9) | (1 << 5) | 2, (3 << 11) | (4 << 5) | 3),
            b"z-last.txt": (((2021 - 1980) << 9) | (6 << 5) | 15, (13 << 11) | (45 << 5) | 15),
        }
        outputs = []
        for zone in ("UTC0", "JST-9", "PST8PDT"):
            with self.subTest(zone=zone):
                exe = self.path(zone + ".exe")
                env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), TZ=zone)
                r = run(build_args(self.tree, exe), env=env)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(exe, "rb") as f:
                    data = f.read()
                outputs.append(data)
                local, _ = sfxfile.walk_like_stub(data, sfxfile.read_config(data)["archiveStart"])
                times = {e["name"]: (e["date"], e["time"]) for e in local if e["name"] in expected}
                self.assertEqual(times, expected)
        self.assertEqual(len(set(outputs)), 1)

    def test_source_date_epoch_must_be_seconds(self):
        for value in ("yesterday", "-5", "12.5", "1e9"):
            with self.subTest(value=value):
                exe = self.path("e.exe")
                r = run(build_args(self.tree, exe), env=dict(os.environ, SOURCE_DATE_EPOCH=value))
                self.assertEqual(r.returncode, 2)
                self.assertIn("SOURCE_DATE_EPOCH must be a whole number of seconds", r.stderr)
                self.assertFalse(os.path.exists(exe))

    def test_symlink_loop_is_refused(self):
        os.symlink("..", os.path.join(self.tree, "data", "loop"))
        exe = self.path("loop.exe")
        r = build(self.tree, exe)
        self.assertNotEqual(r.returncode, 0)
        self.assertIn("folder loop", r.stderr)
        self.assertFalse(os.path.exists(exe))


class Options(TempDirTest):
    """Each option sets its header string or its flag bit, and nothing else."""

    FLAGS = [
        (["--overwrite"], sfxfile.SFX_OVERWRITE),
        (["--auto"], sfxfile.SFX_AUTO),
        (["--password-prompt"], sfxfile.SFX_PASSWORD),
        (["--title-from-caption"], sfxfile.SFX_TITLE_FROM_CAPTION),
        (["--startup-buttons", "yesno"], sfxfile.SFX_STARTUP_BUTTONS),
        (["--startup-buttons=okcancel"], sfxfile.SFX_STARTUP_BUTTONS | sfxfile.SFX_STARTUP_OKCANCEL),
        (["--crc-from-sections"], sfxfile.SFX_CRC_FROM_SECTIONS),
        (["--caption", "Cap"], sfxfile.SFX_CAPTION),
        (["--no-crc"], 0),
        ([], 0),
    ]

    def test_flags(self):
        for options, flags in self.FLAGS:
            with self.subTest(options=options):
                exe = self.path("o.exe")
                r = build(self.tree, exe, *options)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(exe, "rb") as f:
                    self.assertEqual(sfxfile.read_config(f.read())["flags"], flags)

    def test_header_strings(self):
        exe = self.path("s.exe")
        r = build(self.tree, exe, "--folder", "C:\\Program Files\\Sample", "--message", "Hello\nthere",
                  "--caption=My caption", "--info", "Made by the tests")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(exe, "rb") as f:
            data = f.read()
        self.assertEqual(sfxfile.header_strings(data),
                         [b"C:\\Program Files\\Sample", b"", b"Hello\nthere", b"My caption", b"Made by the tests"])
        # Without options the block is five empty strings.
        self.assertEqual(build(self.tree, exe).returncode, 0)
        with open(exe, "rb") as f:
            self.assertEqual(sfxfile.header_strings(f.read()), [b""] * 5)

    def test_texts_in_a_code_page(self):
        # UTF-8 texts stored as Windows code page N stores them (Python's own
        # code page tables are the reference); the limits count those bytes.
        texts = {"--folder": "C:\\展開先\\データ", "--message": "Добро пожаловать",
                 "--caption": "展開ツール", "--info": "café ½"}
        cases = [("932", ["--folder", "--caption"]), ("1251", ["--message"]), ("1252", ["--info"]),
                 ("65001", ["--folder", "--message", "--caption", "--info"])]
        codecs = {"932": "cp932", "1251": "cp1251", "1252": "cp1252", "65001": "utf-8"}
        order = ["--folder", None, "--message", "--caption", "--info"]
        for page, options in cases:
            with self.subTest(page=page):
                exe = self.path("cp%s.exe" % page)
                args = [word for option in options for word in (option, texts[option])]
                r = build(self.tree, exe, "--text-code-page", page, *args)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotIn("warning", r.stderr)
                with open(exe, "rb") as f:
                    strings = sfxfile.header_strings(f.read())
                expected = [texts[o].encode(codecs[page]) if o in options else b"" for o in order]
                self.assertEqual(strings, expected)

    def test_texts_a_code_page_cannot_hold_are_refused(self):
        # A character the code page lacks, a text that is not UTF-8, a code
        # page that is not an ANSI one, and a limit reached only in the code
        # page's bytes: each refused before anything is written.
        exe = self.path("r.exe")
        cases = [
            (["--text-code-page", "1252", "--caption", "Добро"], 1, "--caption text holds U+0414, which code page 1252"),
            (["--text-code-page", "932", "--info", "😀"], 1, "--info text holds U+1F600, which code page 932"),
            (["--text-code-page", "1251", "--message", os.fsdecode(b"caf\xe9")],
             1, "--message text is not UTF-8"),
            (["--text-code-page", "437"], 2, "--text-code-page takes a Windows ANSI code page"),
            (["--text-code-page", "932", "--caption", "展" * 33], 1, "--caption text is 66 bytes; at most 64 fit"),
        ]
        for options, status, message in cases:
            with self.subTest(options=options[:3]):
                r = build(self.tree, exe, *options)
                self.assertEqual(r.returncode, status, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(exe))
        # Within the limit in code page 932 (two bytes a character) though
        # not in UTF-8 (three).
        self.assertEqual(build(self.tree, exe, "--text-code-page", "932", "--caption", "展" * 32).returncode, 0)

    def test_non_ascii_texts_without_a_code_page_are_stored_as_marked_utf8(self):
        # UTF-8, marked so that the self-extractor shows it rightly on every
        # system; ASCII texts, texts in a legacy code page and bytes that
        # are not UTF-8 go unmarked.
        texts_utf8 = 0x200000
        cases = [
            (["--caption", "Café", "--message", "plain"], True),
            (["--text-code-page", "65001", "--folder", "C:\\展開先"], True),
            (["--caption", "plain"], False),
            (["--text-code-page", "1252", "--caption", "Café"], False),
            (["--caption", os.fsdecode(b"caf\xe9")], False),
        ]
        for options, marked in cases:
            with self.subTest(options=options):
                exe = self.path("w.exe")
                r = build(self.tree, exe, *options)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertNotIn("warning", r.stderr)
                with open(exe, "rb") as f:
                    data = f.read()
                self.assertEqual(bool(sfxfile.read_config(data)["flags"] & texts_utf8), marked)
        r = build(self.tree, exe, "--caption", "Café")
        with open(exe, "rb") as f:
            self.assertEqual(sfxfile.header_strings(f.read())[3], "Café".encode())

    def test_help(self):
        r = run([__import__("fixtures").BUILDER, "--help"])
        self.assertEqual(r.returncode, 0)
        for option in ("--stub", "--arch", "--folder", "--message", "--caption", "--info", "--overwrite", "--auto",
                       "--password-prompt", "--title-from-caption", "--startup-buttons", "--no-crc",
                       "--crc-from-sections"):
            self.assertIn(option, r.stdout)

    def test_default_stub_is_found_beside_the_builder(self):
        # No option or --arch x86: the 32-bit stub; --arch x64: the 64-bit
        # one; each from the build tree beside the builder.
        import fixtures
        for arch_options, stub, plus in (([], fixtures.REAL_STUB, False),
                                         (["--arch", "x86"], fixtures.REAL_STUB, False),
                                         (["--arch=x64"], fixtures.REAL_STUB64, True)):
            with self.subTest(arch=arch_options):
                self.assertTrue(os.path.exists(stub), "%s is not built (make win32 win64)" % stub)
                implicit, explicit = self.path("implicit.exe"), self.path("explicit.exe")
                r = run([fixtures.BUILDER, self.tree, "-o", implicit] + arch_options)
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("(%s stub)" % ("x64" if plus else "x86"), r.stdout)
                self.assertEqual(build(self.tree, explicit, stub=stub).returncode, 0)
                with open(implicit, "rb") as a, open(explicit, "rb") as b:
                    data = a.read()
                    self.assertEqual(data, b.read())
                self.assertEqual(sfxfile.Pe(data).plus, plus)

if __name__ == "__main__":
    import unittest
    unittest.main()
