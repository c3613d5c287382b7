"""Archives from other writers, each made in a small fixture: the builder
either refuses up front what the self-extractor could not unzip, naming each
entry and why, or builds a self-extractor that unzips what unzip unzips. A
self-extractor the builder accepts never refuses a name at run time."""
import os
import random
import shutil
import struct
import subprocess
import zipfile

from e2e_support import SORVEX_BUILD, E2ETest, rename_entry, set_times, tree, windows_path, write_zipfile

SFX_PASSWORD = 0x100
CONFIG_MARKER = b"QRV\x01sfx\x02"
FLAGS_FIELD = 28
UNICODE_PATH_EXTRA = 0x7075


def with_unicode_path_extra(path, name, real_name):
    """Adds a 0x7075 Unicode-path extra field with real_name to the local
    and central headers of name, as some writers do for names they cannot
    store in the header's own field."""
    src = zipfile.ZipFile(path)
    out = path + ".tmp"
    with zipfile.ZipFile(out, "w") as z:
        for info in src.infolist():
            data = src.read(info)
            if info.filename == name:
                utf8 = real_name.encode()
                body = struct.pack("<BI", 1, zipfile.crc32(name.encode())) + utf8
                info.extra = struct.pack("<HH", UNICODE_PATH_EXTRA, len(body)) + body
            z.writestr(info, data)
    src.close()
    os.replace(out, path)
    return path


def flags_of(exe):
    with open(exe, "rb") as f:
        data = f.read()
    return struct.unpack_from("<I", data, data.find(CONFIG_MARKER) + FLAGS_FIELD)[0]


class ForeignArchives(E2ETest):

    def build(self, archive, *options):
        exe = self.path("setup.exe")
        if os.path.exists(exe):
            os.remove(exe)
        proc = subprocess.run([SORVEX_BUILD, *options, archive, "-o", exe], capture_output=True, text=True,
                              errors="backslashreplace")
        return proc, exe

    def assertRefused(self, archive, *reasons):
        """Refused with every (quoted entry, reason) pair named, nothing written."""
        proc, exe = self.build(archive)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        for entry, reason in reasons:
            line = [l for l in proc.stderr.splitlines() if "entry %s " % entry in l]
            self.assertEqual(len(line), 1, proc.stderr)
            self.assertIn(reason, line[0])
        self.assertFalse(os.path.exists(exe))
        return proc.stderr

    def run_into(self, exe, **kwargs):
        out = self.path("out")
        shutil.rmtree(out, ignore_errors=True)
        return self.run_sfx(exe, windows_path(out), **kwargs), out

    # ---- names the self-extractor would refuse ----------------------------------

    def test_names_the_stub_would_refuse_are_refused_up_front(self):
        cases = [
            ("control characters (CP437 names)", ["ok.txt", "tab\there.txt", "bell\x07.txt"],
             [('"tab\\x09here.txt"', "control character"), ('"bell\\x07.txt"', "control character")]),
            ("a device", ["readme.txt", "CON"], [('"CON"', "as a device")]),
            ("a device with an extension, deeper", ["docs/lpt1.txt"], [('"docs/lpt1.txt"', "as a device")]),
            ("nothing left after cleaning", ["a/.."], [('"a/.."', "names no file")]),
            ("a stream", ["file.txt:secret"], [('"file.txt:secret"', "control character, a ':'")]),
        ]
        for label, names, reasons in cases:
            with self.subTest(label):
                archive = write_zipfile(self.path("names.zip"), [(n, b"data") for n in names])
                message = self.assertRefused(archive, *reasons)
                count = len(reasons)
                self.assertIn("%d %s" % (count, "entry has a name" if count == 1 else "entries have names"),
                              message)

    def test_nul_inside_a_name(self):
        # The first byte 0x00, the real name in a Unicode-path extra field (as
        # some writers do); and a NUL in the middle.
        for label, placeholder, name in (("first byte", b"Xsub/x.txt", b"\0sub/x.txt"),
                                         ("middle", b"abXc.txt", b"ab\0c.txt")):
            with self.subTest(label):
                archive = write_zipfile(self.path("nul.zip"), [("first.txt", b"1"),
                                                                (placeholder.decode(), b"two")])
                if label == "first byte":
                    with_unicode_path_extra(archive, placeholder.decode(), "sub/x.txt")
                rename_entry(archive, placeholder, name)
                quoted = '"%s"' % name.decode().replace("\0", "\\x00")
                self.assertRefused(archive, (quoted, "holds a NUL byte"))

    # The parts hostile names are made of.
    HOSTILE_PARTS = ["a", "B.txt", "..", ".", " .", "...", "/", "\\", "//", "C:", "c:\\", "con", "Nul.txt",
                     "com1", "LPT9.log", "conin$", "x:y", "*", "?", "<", "|", '"', "\x01", "\x1f", "\x7f",
                     "dir", " ", "COM0", "lpt", "\x00"]

    def check_generated_names(self, parts, seed, code_pages):
        """Random names from parts: never accepted by the builder and then
        refused (or written outside the folder) at run time, on a system of
        any of code_pages."""
        rng = random.Random(seed)
        jail = self.path("jail")
        accepted = refused = 0
        for i in range(150):
            name = "".join(rng.choice(parts) for _ in range(rng.randint(1, 5)))
            if name.endswith(("/", "\\")) or not name:
                name += "f"
            raw = name.encode("latin-1") if max(name) < "\x80" else name.encode()
            with self.subTest(name=name):
                placeholder = bytes(b if b != 0 else ord("Z") for b in raw)
                # zipfile marks a name that is not ASCII as UTF-8 (flag bit 11).
                archive = write_zipfile(self.path("gen.zip"), [("keep.txt", b"k"),
                                                               (placeholder.decode("utf-8"), b"payload")])
                if b"\0" in raw:
                    rename_entry(archive, placeholder, raw)
                proc, exe = self.build(archive)
                if proc.returncode != 0:
                    refused += 1
                    self.assertIn("would refuse to unzip", proc.stderr)
                    self.assertFalse(os.path.exists(exe))
                    continue
                accepted += 1
                for code_page in code_pages:
                    shutil.rmtree(jail, ignore_errors=True)
                    os.makedirs(jail)
                    run = self.run_sfx(exe, windows_path(os.path.join(jail, "out")), code_page=code_page)
                    self.assertCompleted(run, 2)
                    self.assertEqual([p for p in tree(jail) if not p.startswith("out/")], [])
                    files = [p for p, (kind, _, _) in tree(os.path.join(jail, "out")).items() if kind == "file"]
                    self.assertEqual(len(files), 2, (code_page, files))
        # Both outcomes were seen, or the generator proves nothing.
        self.assertGreater(accepted, 10)
        self.assertGreater(refused, 10)

    def test_generated_names_are_refused_or_extracted_inside(self):
        self.check_generated_names(self.HOSTILE_PARTS, 20261213, [None])

    def test_generated_marked_names_are_refused_or_extracted_inside(self):
        # Names marked as UTF-8, converted to the system's code page as they
        # are read: characters the code page lacks (which must not become a
        # separator or a device), look-alikes of separators, colons and
        # devices, and double-byte characters whose trail byte is a backslash
        # on code page 932 (表, ソ, 能).
        marked = ["é", "Ж", "表", "ソ", "能", "日本", "∕", "⁄", "＼", "／", "：", "ｃｏｎ", "😀", "e\u0301", "\u00a0",
                  "\u2024", "\uff0e\uff0e", "\u200b"]
        self.check_generated_names(self.HOSTILE_PARTS + marked, 20261214, [1252, 1251, 932])

    # ---- archives that build ----------------------------------------------------------

    def test_folder_entry_with_data_is_written_without_it(self):
        archive = self.path("folder-data.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("before.txt", b"b")
            z.writestr(zipfile.ZipInfo("folder/"), b"stray data in a folder entry")
            z.writestr("folder/inside.txt", b"i")
        proc, exe = self.build(archive)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn('entry "folder/" is a folder but carries 28 bytes of data', proc.stderr)
        subprocess.run(["unzip", "-tq", exe], check=True, capture_output=True)
        run, out = self.run_into(exe)
        self.assertCompleted(run, 2)
        self.assertSameTree(out, self.unzip(archive))

    def test_encrypted_entries_imply_the_password_prompt(self):
        source = self.path("source")
        os.makedirs(source)
        for name, data in (("a.txt", b"alpha\n" * 40), ("b.bin", bytes(range(256)) * 8)):
            with open(os.path.join(source, name), "wb") as f:
                f.write(data)
        set_times(source)
        archive = self.path("enc.zip")
        subprocess.run(["zip", "-q", "-r", "-P", "s3cret", archive, "."], cwd=source, check=True)
        proc, exe = self.build(archive)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("2 entries are encrypted: the self-extractor asks for the password", proc.stderr)
        self.assertTrue(flags_of(exe) & SFX_PASSWORD)
        run, out = self.run_into(exe, password="s3cret")
        self.assertCompleted(run, 2)
        self.assertSameTree(out, self.unzip(archive, password="s3cret"))
        # Whoever really wants the old behaviour says so.
        proc, exe = self.build(archive, "--no-password-prompt")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn("--no-password-prompt was given", proc.stderr)
        self.assertFalse(flags_of(exe) & SFX_PASSWORD)
        run, _ = self.run_into(exe)
        self.assertEqual(run.texts, ["No password specified"])
        # Both at once make no sense.
        proc, _ = self.build(archive, "--password-prompt", "--no-password-prompt")
        self.assertEqual(proc.returncode, 2)
        self.assertIn("contradict", proc.stderr)

    def test_comments_of_every_legal_length(self):
        # The longest comment leaves the end record furthest from the end,
        # with the section padding after it.
        for length in (0, 1, 65000, 65417, 65535):
            with self.subTest(length=length):
                archive = write_zipfile(self.path("comment.zip"), [("one.txt", b"the only entry\n")])
                with zipfile.ZipFile(archive, "a") as z:
                    z.comment = bytes((i * 7 + 1) % 255 + 1 for i in range(length))
                proc, exe = self.build(archive)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                run, out = self.run_into(exe)
                self.assertCompleted(run, 1)
                self.assertSameTree(out, self.unzip(archive))

    def test_names_that_differ_only_by_separator(self):
        # A Windows archiver's '\' in the local header, '/' in the central one.
        archive = write_zipfile(self.path("sep.zip"), [("test/Hello.txt", b"hello\n"), ("top.txt", b"t")])
        with open(archive, "rb") as f:
            data = bytearray(f.read())
        local = data.find(b"test/Hello.txt")
        data[local + 4] = ord("\\")
        with open(archive, "wb") as f:
            f.write(data)
        proc, exe = self.build(archive)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        run, out = self.run_into(exe)
        self.assertCompleted(run, 2)
        files = {p: d for p, (kind, d, _) in tree(out).items() if kind == "file"}
        self.assertEqual(files, {"test/Hello.txt": b"hello\n", "top.txt": b"t"})
        # 7z reads the original the same way.
        reference = self.path("7z-out")
        subprocess.run(["7z", "x", "-bd", "-bso0", "-o" + reference, archive], check=True, capture_output=True)
        self.assertEqual(files, {p: d for p, (kind, d, _) in tree(reference).items() if kind == "file"})


if __name__ == "__main__":
    import unittest
    unittest.main()
