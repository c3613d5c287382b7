"""Names in any language: what sorvex-build stores and what the self-extractor
writes on systems with the ANSI code pages 1252, 1251, 932 and 65001 (UTF-8).

The same names come from a folder, Python's zipfile, 7z and Info-ZIP zip
(each marks UTF-8 names with flag bit 11); unmarked ones are the same bytes
with the mark cleared. What lands on disk is compared with the code pages'
own bytes, written out below."""
import os
import struct
import subprocess
import sys
import unittest
import zipfile

from e2e_support import E2ETest, SORVEX_BUILD, windows_path

# The names, shared with the Wine cases: accented Swedish, Japanese, Russian,
# Hebrew mixed with Japanese (no single Windows code page holds it) and
# katakana "so" (whose second byte in code page 932 is '\\').
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wine"))
from names import FILES  # noqa: E402

# What lands on disk for each code page, as bytes of that code page.
LANDED = {
    1252: {
        b"plain.txt": b"0",
        b"R\xe4ksm\xf6rg\xe5s/caf\xe9.txt": b"1",
        b"___.txt": b"2",
        b"______.txt": b"3",
        b"____.txt": b"4",
        b"_.txt": b"5",
    },
    1251: {
        b"plain.txt": b"0",
        b"R_ksm_rg_s/caf_.txt": b"1",
        b"___.txt": b"2",
        b"\xcf\xf0\xe8\xe2\xe5\xf2.txt": b"3",
        b"____.txt": b"4",
        b"_.txt": b"5",
    },
    932: {
        b"plain.txt": b"0",
        b"R_ksm_rg_s/caf_.txt": b"1",
        b"\x93\xfa\x96{\x8c\xea.txt": b"2",
        b"\x84P\x84\x82\x84y\x84r\x84u\x84\x84.txt": b"3",
        b"_\x93\xfa\x96{\x8c\xea.txt": b"4",
        b"_.txt": b"5",
    },
    # Windows set to use UTF-8 as its ANSI code page: the names as stored.
    65001: {name.encode(): data for name, data in FILES.items()},
}

def raw_zip(path, entries):
    """A ZIP file of stored entries written byte by byte, as DOS, Windows and
    older tools leave them: entries are (name bytes, data, flags, made-by
    host, local extra, central extra)."""
    body, central = b"", b""
    for name, data, flags, host, local_extra, central_extra in entries:
        crc = zipfile.crc32(data)
        offset = len(body)
        body += struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, flags, 0, 0, 0x21, crc, len(data), len(data),
                            len(name), len(local_extra)) + name + local_extra + data
        central += struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, host << 8 | 20, 20, flags, 0, 0, 0x21, crc,
                               len(data), len(data), len(name), len(central_extra), 0, 0, 0, 0, offset)
        central += name + central_extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, len(entries), len(entries), len(central), len(body), 0)
    with open(path, "wb") as f:
        f.write(body + central + end)
    return path


def unicode_path(stored, utf8):
    """A Unicode Path field (0x7075, version 1) for the stored name."""
    field = struct.pack("<BI", 1, zipfile.crc32(stored)) + utf8.encode()
    return struct.pack("<HH", 0x7075, len(field)) + field


def files_below(root):
    """{relative path as bytes: contents} of the files below root."""
    out = {}
    for folder, _, files in os.walk(os.fsencode(root)):
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                out[os.path.relpath(path, os.fsencode(root))] = fh.read()
    return out


class Names(E2ETest):
    def make_folder(self):
        source = self.path("source")
        for name, data in FILES.items():
            path = os.path.join(source, name)
            os.makedirs(os.path.dirname(path), exist_ok=True)
            with open(path, "wb") as f:
                f.write(data)
        return source

    def writers(self):
        """The same names in archives made by others: (writer, archive)."""
        source = self.make_folder()
        utf8 = dict(os.environ, LC_ALL="C.UTF-8")
        py = self.path("python.zip")
        with zipfile.ZipFile(py, "w") as z:
            for name, data in FILES.items():
                z.writestr(name, data)
        sevenzip = self.path("7z.zip")
        subprocess.run(["7z", "a", "-tzip", "-bd", "-y", sevenzip, "."], cwd=source, env=utf8,
                       check=True, capture_output=True)
        infozip = self.path("infozip.zip")
        subprocess.run(["zip", "-q", "-r", infozip, "."], cwd=source, env=utf8, check=True)
        return [("folder", source), ("zipfile", py), ("7z", sevenzip), ("zip", infozip)]

    def run_in(self, exe, code_page):
        out = self.path("out-%s-%d" % (os.path.basename(exe), code_page))
        run = self.run_sfx(exe, windows_path(out), code_page=code_page)
        return run, out

    def test_each_code_page_gets_its_own_bytes(self):
        for writer, source in self.writers():
            exe = self.make_sfx(source, name=writer + ".exe")
            for code_page, landed in LANDED.items():
                with self.subTest(writer=writer, code_page=code_page):
                    run, out = self.run_in(exe, code_page)
                    self.assertCompleted(run, len(FILES))
                    self.assertEqual(files_below(out), landed)
                    # Every code page here but UTF-8 lacks some of the characters.
                    renamed = r"\n\n\d+ name\(s\) held characters that this system cannot show"
                    if code_page == 65001:
                        self.assertNotRegex(run.texts[-1], renamed)
                    else:
                        self.assertRegex(run.texts[-1], renamed)

    def test_utf8_process_writes_every_name_as_stored(self):
        # Windows 10 1903 and later honour the manifest's UTF-8 process code
        # page: whatever the system's legacy code page, every marked name
        # lands as stored and none counts as renamed.
        for writer, source in self.writers():
            exe = self.make_sfx(source, name=writer + ".exe")
            # Every writer on one system, every system for the builder's own.
            for code_page in (1252, 1251, 932) if writer == "folder" else (932,):
                with self.subTest(writer=writer, code_page=code_page):
                    out = self.path("utf8-%s-%d" % (writer, code_page))
                    run = self.run_sfx(exe, windows_path(out), code_page=code_page, utf8_process=True)
                    self.assertCompleted(run, len(FILES))
                    self.assertEqual(files_below(out), {n.encode(): d for n, d in FILES.items()})
                    self.assertNotIn("cannot show", run.texts[-1])

    def test_unmarked_legacy_names_keep_their_meaning(self):
        # An Info-ZIP archive made on a Russian Unix system stores "При.txt"
        # in code page 1251, unmarked: written as before in the legacy code
        # page, converted from it where the process code page is UTF-8.
        archive = raw_zip(self.path("cp1251.zip"), [(b"\xcf\xf0\xe8.txt", b"r", 0, 3, b"", b"")])
        exe = self.make_sfx(archive, name="cp1251.exe")
        for utf8_process, landed in ((False, b"\xcf\xf0\xe8.txt"), (True, "При.txt".encode())):
            with self.subTest(utf8_process=utf8_process):
                out = self.path("cp1251-%d" % utf8_process)
                run = self.run_sfx(exe, windows_path(out), code_page=1251, utf8_process=utf8_process)
                self.assertCompleted(run, 1)
                self.assertEqual(files_below(out), {landed: b"r"})

    def test_unmarked_names_from_dos_and_windows_are_converted(self):
        # DOS tools and Windows' compressed folders store unmarked names in
        # the OEM code page (437: "é" is 0x82). The builder converts them to
        # UTF-8 and marks them; --keep-names keeps the bytes, and a name made
        # on Unix (host 3) is left alone.
        archive = raw_zip(self.path("dos.zip"), [
            (b"caf\x82.txt", b"d", 0, 0, b"", b""),
            (b"\x8f\xe0\xa8.txt", b"w", 0, 11, b"", b""),
            (b"unix\x82.txt", b"u", 0, 3, b"", b""),
        ])
        cases = [
            ([], "2 unmarked names made on MS-DOS or Windows converted from code page 437",
             ["café.txt", "Åα¿.txt", None]),
            (["--name-code-page", "866"], "converted from code page 866", ["cafВ.txt", "При.txt", None]),
            (["--keep-names"], None, [None, None, None]),
        ]
        for options, note, names in cases:
            with self.subTest(options=options):
                exe = self.path("dos.exe")
                proc = subprocess.run([SORVEX_BUILD, archive, "-o", exe, *options], capture_output=True, text=True)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                if note:
                    self.assertIn(note, proc.stderr)
                else:
                    self.assertNotIn("converted", proc.stderr)
                with zipfile.ZipFile(exe) as z:
                    infos = z.infolist()
                    got = [i.filename if i.flag_bits & 0x800 else None for i in infos]
                self.assertEqual(got, names)
        out = self.path("dos-out")
        exe = self.make_sfx(archive, name="dos437.exe")
        run = self.run_sfx(exe, windows_path(out), code_page=1252)
        self.assertCompleted(run, 3)
        self.assertEqual(sorted(files_below(out)), [b"caf\xe9.txt", b"unix\x82.txt", b"\xc5_\xbf.txt"])

    def test_unicode_path_field_counts_in_the_local_header_only(self):
        # The self-extractor reads the local header: a Unicode Path field
        # only in the central record names nothing, and the builder judges
        # the name as the self-extractor will.
        central_only = raw_zip(self.path("central.zip"), [
            (b"cafe.txt", b"c", 0, 3, b"", unicode_path(b"cafe.txt", "COM1.txt"))])
        exe = self.path("central.exe")
        proc = subprocess.run([SORVEX_BUILD, central_only, "-o", exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        run = self.run_sfx(exe, windows_path(self.path("central-out")), code_page=1252)
        self.assertCompleted(run, 1)
        self.assertEqual(files_below(self.path("central-out")), {b"cafe.txt": b"c"})
        # In the local header it is the name, and this one is a device.
        local = raw_zip(self.path("local.zip"), [(b"cafe.txt", b"c", 0, 3, unicode_path(b"cafe.txt", "COM1.txt"), b"")])
        proc = subprocess.run([SORVEX_BUILD, local, "-o", self.path("local.exe")], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn("reads as a device", proc.stderr)

    def test_encrypted_entries_with_marked_names(self):
        source = self.make_folder()
        archive = self.path("encrypted.zip")
        subprocess.run(["7z", "a", "-tzip", "-bd", "-y", "-psecret", "-mem=ZipCrypto", archive, "."], cwd=source,
                       env=dict(os.environ, LC_ALL="C.UTF-8"), check=True, capture_output=True)
        with zipfile.ZipFile(archive) as z:
            self.assertTrue(all(i.flag_bits & 0x801 == 0x801 for i in z.infolist() if not i.is_dir()
                                and not i.filename.isascii()))
        exe = self.make_sfx(archive, name="encrypted.exe")
        out = self.path("out-encrypted")
        run = self.run_sfx(exe, windows_path(out), code_page=932, password="secret")
        self.assertCompleted(run, len(FILES))
        self.assertEqual(files_below(out), LANDED[932])

    def test_unmarked_names_keep_their_bytes(self):
        # The same UTF-8 bytes without the mark (as older writers store them):
        # the self-extractor writes them as they are, as before, in every
        # code page, and the builder says they are not marked.
        archive = self.path("unmarked.zip")
        with zipfile.ZipFile(archive, "w") as z:
            for name, data in FILES.items():
                z.writestr(name, data)
        with open(archive, "r+b") as f:
            image = bytearray(f.read())
            for signature, flags_at in ((b"PK\3\4", 6), (b"PK\1\2", 8)):
                at = image.find(signature)
                while at >= 0:
                    image[at + flags_at + 1] &= ~0x08  # bit 11 is bit 3 of the high byte
                    at = image.find(signature, at + 4)
            f.seek(0)
            f.write(image)
        with zipfile.ZipFile(archive) as z:
            self.assertFalse(any(i.flag_bits & 0x800 for i in z.infolist()))
        proc = subprocess.run([SORVEX_BUILD, archive, "-o", self.path("u.exe")],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn('entry "\\xe3\\x82\\xbd.txt" is not marked as UTF-8', proc.stderr)
        for code_page in (1252, 932):
            run, out = self.run_in(self.path("u.exe"), code_page)
            self.assertEqual(run.code, 0, run.stderr)
            self.assertEqual(files_below(out), {n.encode(): d for n, d in FILES.items()})

    def test_folder_names_are_stored_as_utf8_with_bit_11(self):
        source = self.make_folder()
        exe = self.path("folder.exe")
        proc = subprocess.run([SORVEX_BUILD, source, "-o", exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        with zipfile.ZipFile(exe) as z:
            flags = {i.filename: i.flag_bits & 0x800 for i in z.infolist()}
        self.assertEqual(flags, {"plain.txt": 0, "Räksmörgås/": 0x800, "Räksmörgås/café.txt": 0x800,
                                 "日本語.txt": 0x800, "Привет.txt": 0x800, "ש日本語.txt": 0x800, "ソ.txt": 0x800})
        # The local headers, which the self-extractor reads, say the same.
        with open(exe, "rb") as f:
            image = f.read()
        local = {}
        at = image.find(b"PK\3\4")
        while at >= 0:
            length = int.from_bytes(image[at + 26:at + 28], "little")
            local[image[at + 30:at + 30 + length].decode()] = int.from_bytes(image[at + 6:at + 8], "little") & 0x800
            at = image.find(b"PK\3\4", at + 30 + length)
        self.assertEqual(local, flags)
        # No warning about names: where the process code page is UTF-8 each
        # lands as stored, even the one no legacy code page shows.
        warnings = [l for l in proc.stderr.splitlines() if "warning" in l]
        self.assertEqual(warnings, [])

    def test_names_that_become_one_file_are_warned_about(self):
        # Names Windows does not tell apart: ASCII case, and characters a code
        # page lacks (each becomes _ there). Folders named twice are fine.
        source = self.path("shared")
        for name in ("A.txt", "a.txt", "Ж.txt", "😀.txt", "🎉.txt", "ok.txt", "sub/x", "Sub/y"):
            os.makedirs(os.path.dirname(os.path.join(source, name)), exist_ok=True)
            with open(os.path.join(source, name), "w") as f:
                f.write(name)
        exe = self.path("shared.exe")
        proc = subprocess.run([SORVEX_BUILD, source, "-o", exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        shared = [l[len("sorvex-build: warning: "):] for l in proc.stderr.splitlines() if "are one file" in l]
        tail = ", as Windows does not tell their names apart: the last replaces the others"
        self.assertEqual(shared, [
            'entries "A.txt", "a.txt" are one file' + tail,
            'entries "Ж.txt", "🎉.txt", "😀.txt" are one file on code pages 874, 950, 1250, 1252, 1253, 1254, '
            '1255, 1256, 1257, 1258 (Windows before 10 version 1903)' + tail,
            'entries "🎉.txt", "😀.txt" are one file on code pages 932, 936, 949, 1251 (Windows before 10 version 1903)'
            + tail])
        # As said: on code page 1252 the last of them is the one left (case
        # is not shown here: this file system tells cases apart).
        run = self.run_sfx(exe, windows_path(self.path("out")), code_page=1252, overwrite=True)
        self.assertCompleted(run, 8)
        landed = files_below(self.path("out"))
        self.assertEqual(landed[b"_.txt"], "😀.txt".encode())
        self.assertEqual([n for n in landed if b"txt" in n and n not in (b"A.txt", b"a.txt", b"ok.txt")], [b"_.txt"])

    def test_no_warning_for_names_no_legacy_code_page_shows(self):
        # Where the process code page is UTF-8 the name lands as stored; on
        # older Windows only a collision of the '_' it becomes is worth one.
        source = self.path("mixed")
        os.makedirs(source)
        with open(os.path.join(source, "éש.txt"), "wb") as f:
            f.write(b"x")
        proc = subprocess.run([SORVEX_BUILD, source, "-o", self.path("mixed.exe")], capture_output=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertNotIn(b"warning", proc.stderr)

    def test_folder_name_that_is_not_utf8_is_stored_unmarked(self):
        source = self.path("latin1")
        os.makedirs(source)
        with open(os.path.join(os.fsencode(source), b"caf\xe9.txt"), "wb") as f:
            f.write(b"x")
        exe = self.path("latin1.exe")
        proc = subprocess.run([SORVEX_BUILD, source, "-o", exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        self.assertIn('entry "caf\\xe9.txt" is not marked as UTF-8', proc.stderr)
        with zipfile.ZipFile(exe) as z:
            self.assertEqual([(i.orig_filename.encode("cp437"), i.flag_bits & 0x800) for i in z.infolist()],
                             [(b"caf\xe9.txt", 0)])

    def test_marked_name_that_a_code_page_turns_into_a_device_is_refused(self):
        # "COM¹": in code page 1252 the superscript one is a single byte, and
        # Windows reads COM followed by it as a serial port.
        archive = self.path("device.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr("ok.txt", b"1")
            z.writestr("COM¹.txt", b"2")
        proc = subprocess.run([SORVEX_BUILD, archive, "-o", self.path("device.exe")],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1, proc.stderr)
        self.assertIn('entry "COM¹.txt" has a part that Windows reads as a device', proc.stderr)
        self.assertIn("(as written on code page 1252)", proc.stderr)
        self.assertFalse(os.path.exists(self.path("device.exe")))

    def test_list_shows_names_decoded(self):
        source = self.make_folder()
        exe = self.make_sfx(source)
        proc = subprocess.run([SORVEX_BUILD, "--list", exe], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        listed = [line.split(None, 3)[3] for line in proc.stdout.splitlines()
                  if line[:9].strip().isdigit() and line.count(":") == 1 and len(line.split(None, 3)) == 4]
        self.assertEqual(sorted(listed), sorted(["Räksmörgås/"] + list(FILES)))

    def test_zip_input_names_are_kept_as_they_are(self):
        for writer, source in self.writers()[1:]:
            with self.subTest(writer=writer):
                exe = self.make_sfx(source, name=writer + ".exe")
                with zipfile.ZipFile(source) as a, zipfile.ZipFile(exe) as b:
                    self.assertEqual([(i.orig_filename, i.flag_bits & 0x800) for i in a.infolist()],
                                     [(i.orig_filename, i.flag_bits & 0x800) for i in b.infolist()])


if __name__ == "__main__":
    unittest.main()
