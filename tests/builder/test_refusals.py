"""Everything the stub could not extract is refused with a clear message, a
non-zero exit code and no output file (an existing one stays as it was)."""

import os
import struct
import subprocess
import sys
import zipfile

import sfxfile
from fixtures import (BUILDER, TempDirTest, build, build_args, real_stubs, run, run_ok, stub_file,
                      synthetic_stub, zip_with_bsdtar, zip_with_info_zip)

HERE = os.path.dirname(os.path.abspath(__file__))


def sparse_stored_zip(path, size):
    """A ZIP whose one stored entry is `size` bytes of holes (nothing is
    written for them): a large archive that costs no disk space."""
    name = b"big.bin"
    with open(path, "wb") as f:
        f.write(struct.pack("<IHHHHHIIIHH", 0x04034B50, 10, 0, 0, 0, 0x21, 0, size, size, len(name), 0) + name)
        f.seek(size, 1)
        central = f.tell()
        f.write(struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 20, 10, 0, 0, 0, 0x21, 0, size, size, len(name),
                            0, 0, 0, 0, 0, 0) + name)
        end = f.tell()
        f.write(struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, end - central, central, 0))


def huge_zip64_entry(path, size):
    """A ZIP whose one stored entry claims `size` bytes (over 4 GiB) in ZIP64
    records; its data is not there, as it is never read."""
    name = b"huge.bin"
    extra = struct.pack("<HHQQ", 1, 16, size, size)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF, len(name),
                        len(extra)) + name + extra
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, 0, 0xFFFFFFFF, 0xFFFFFFFF,
                          len(name), len(extra), 0, 0, 0, 0, 0) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    with open(path, "wb") as f:
        f.write(local + central + end)


def patch_flags(path, flags):
    """Sets the general-purpose flags of every local and central header."""
    with open(path, "rb") as f:
        data = bytearray(f.read())
    for sig, at in ((sfxfile.SIG_LOCAL, 6), (sfxfile.SIG_CENTRAL, 8)):
        pos = data.find(sig)
        while pos >= 0:
            struct.pack_into("<H", data, pos + at, flags)
            pos = data.find(sig, pos + 4)
    with open(path, "wb") as f:
        f.write(data)


LOCAL_FIELDS = {"flags": (6, "<H"), "method": (8, "<H"), "crc": (14, "<I"), "csize": (18, "<I"), "usize": (22, "<I")}


def local_header_at(data, name):
    """Offset of the local header of the entry named name (bytes)."""
    at = data.find(sfxfile.SIG_LOCAL)
    while at >= 0:
        n = struct.unpack_from("<H", data, at + 26)[0]
        if bytes(data[at + 30:at + 30 + n]) == name:
            return at
        at = data.find(sfxfile.SIG_LOCAL, at + 4)
    raise AssertionError("no local header for %r" % name)


def patch_local(data, name, **changes):
    """Changes fields of one local header in data (a bytearray) alone:
    flags, method, crc, csize, usize (numbers, or functions of the old
    value), new_name (as long as the old one), or
    empty_name=True (the name's bytes are then counted as extra field)."""
    at = local_header_at(data, name)
    n, x = struct.unpack_from("<HH", data, at + 26)
    for field, value in changes.items():
        if field == "new_name":
            assert len(value) == n
            data[at + 30:at + 30 + n] = value
        elif field == "empty_name":
            struct.pack_into("<HH", data, at + 26, 0, n + x)
        else:
            offset, fmt = LOCAL_FIELDS[field]
            if callable(value):
                value = value(struct.unpack_from(fmt, data, at + offset)[0])
            struct.pack_into(fmt, data, at + offset, value & 0xFFFFFFFF)


class Refusals(TempDirTest):

    def assertRefused(self, result, exe, message):
        self.assertNotEqual(result.returncode, 0, result.stdout)
        self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(exe), "output left behind")
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(os.path.basename(exe))], [],
                         "temporary file left behind")

    def archive(self, name, entries, **kw):
        path = self.path(name)
        with zipfile.ZipFile(path, "w", **kw) as z:
            for entry_name, body in entries:
                info = zipfile.ZipInfo("x")
                info.filename = entry_name  # also an empty name, which writestr refuses
                info.compress_type = z.compression
                with z.open(info, "w") as w:
                    w.write(body)
        return path

    def test_inputs_the_stub_cannot_extract(self):
        text = self.path("notes.txt")
        with open(text, "w") as f:
            f.write("not an archive\n" * 10)
        zip64 = self.path("zip64.zip")  # claims more entries than it holds
        run_ok(["zip", "-q", "-fz", zip64, "readme.txt"], cwd=self.tree)
        with open(zip64, "r+b") as f:
            body = bytearray(f.read())
            z64, end = body.rfind(b"PK\x06\x06"), body.rfind(sfxfile.SIG_END)
            struct.pack_into("<QQ", body, z64 + 24, 0x10000, 0x10000)
            struct.pack_into("<HH", body, end + 8, 0xFFFF, 0xFFFF)
            f.seek(0)
            f.write(body)
        zip64_entry = self.path("zip64-entry.zip")
        huge_zip64_entry(zip64_entry, 5 << 30)
        split = self.path("split.zip")
        for i in range(3):  # enough incompressible data for several parts
            with open(os.path.join(self.tree, "r%d.bin" % i), "wb") as f:
                f.write(os.urandom(40000))
        run_ok(["zip", "-q", "-r", "-s", "64k", split, "."], cwd=self.tree)
        strong = self.archive("strong.zip", [("a.txt", b"abc")])
        patch_flags(strong, 0x41)
        truncated = self.path("truncated.zip")
        zip_with_info_zip(self.tree, truncated)
        with open(truncated, "rb") as f:
            body = f.read()
        with open(truncated, "wb") as f:  # the central directory points past its own start
            f.write(body[:200] + body[-60:])
        bad_crc = self.archive("bad-crc.zip", [("a.txt", b"stored data")], compression=zipfile.ZIP_STORED)
        with open(bad_crc, "r+b") as f:  # one byte of the stored data
            f.seek(30 + len("a.txt") + 3)
            f.write(b"X")
        too_long = self.archive("too-long.zip", [("a.txt", b"a" * 1000)], compression=zipfile.ZIP_DEFLATED)
        with open(too_long, "rb") as f:
            body = bytearray(f.read())
        for sig, at in ((sfxfile.SIG_LOCAL, 22), (sfxfile.SIG_CENTRAL, 24)):  # claims 999 bytes
            struct.pack_into("<I", body, body.find(sig) + at, 999)
        with open(too_long, "wb") as f:
            f.write(body)
        aes_d64, deflate64 = self.path("aes-d64.zip"), self.path("d64.zip")
        # AES entries are taken, but the method inside their 0x9901 field
        # must be one the stub decodes.
        run_ok(["7z", "a", "-tzip", "-bd", "-psecret", "-mem=AES256", "-mm=Deflate64", aes_d64, "readme.txt"],
               cwd=self.tree)
        run_ok(["7z", "a", "-tzip", "-bd", "-mm=Deflate64", deflate64, "readme.txt"], cwd=self.tree)
        big = self.path("big.zip")
        sparse_stored_zip(big, (2 << 30) + 4096)

        cases = [
            ("not a zip", text, "not a ZIP archive"),
            ("missing input", self.path("absent.zip"), "cannot find"),
            ("zip64 end record claiming more entries", zip64, "damaged ZIP archive: central directory record expected"),
            ("zip64 entry without its data", zip64_entry,
             'damaged ZIP archive: data of "huge.bin" runs into the central directory'),
            ("multi-disk", split, "multi-disk"),
            ("a part of 256 units", self.archive("long.zip", [("d/" + "n" * 256, b"x")]),
             "has a part longer than the 255 UTF-16 units that Windows takes for one name"),
            ("empty name", self.archive("empty-name.zip", [("", b"x")]), "empty name"),
            ("bzip2", self.archive("bz.zip", [("a.txt", b"abc")], compression=zipfile.ZIP_BZIP2),
             "compression method 12"),
            ("lzma", self.archive("lz.zip", [("a.txt", b"abc")], compression=zipfile.ZIP_LZMA),
             "compression method 14"),
            ("strong encryption", strong, 'entry "a.txt" uses strong encryption'),
            ("7z AES over deflate64", aes_d64, 'entry "readme.txt" uses compression method 9;'),
            ("7z deflate64", deflate64, 'entry "readme.txt" uses compression method 9;'),
            ("damaged", truncated, "damaged ZIP archive"),
            ("damaged data", bad_crc, 'damaged ZIP archive: entry "a.txt" fails its CRC'),
            ("data longer than its size", too_long, 'entry "a.txt" inflates to more than its size'),
            ("over 2 GiB", big, "the largest executable Windows starts; split it into volumes with --span"),
        ]
        # The fuzz seeds whose ZIP64 record puts the local header within a
        # header's length of 2^64, where adding that length wraps round.
        seeds = self.path("seeds")
        subprocess.run([sys.executable, os.path.join(HERE, "../../fuzz/make_seeds.py"), seeds], check=True)
        offsets = sorted(n for n in os.listdir(os.path.join(seeds, "zip")) if n.startswith("zip64-local-offset-"))
        self.assertGreaterEqual(len(offsets), 4)
        for name in offsets:
            offset = int(name.rsplit("-", 1)[1], 16)
            cases.append(("ZIP64 local offset %#x" % offset, os.path.join(seeds, "zip", name),
                          'damaged ZIP archive: no local header for "a.txt" at offset %d' % offset))
        for label, source, message in cases:
            with self.subTest(label):
                exe = self.path("out.exe")
                self.assertRefused(build(source, exe), exe, message)

    def test_local_header_that_disagrees_with_its_central_record(self):
        # The stub goes by the local headers alone: each must say what its
        # central record says. The refusal names the entry and the field with
        # both values; the central values are read here by Python's zipfile.
        plain, streamed = self.path("plain.zip"), self.path("streamed.zip")
        zip_with_info_zip(self.tree, plain)
        zip_with_bsdtar(self.tree, streamed)  # data descriptors, zeros in the local CRC and sizes
        central = {i.filename: i for i in zipfile.ZipFile(plain).infolist()}
        streamed_readme = zipfile.ZipFile(streamed).getinfo("readme.txt")
        readme, folder = central["readme.txt"], central["data/"]
        self.assertEqual(readme.compress_type, zipfile.ZIP_DEFLATED)
        self.assertEqual(folder.compress_size, 0)
        with open(plain, "rb") as f:
            body = f.read()
        n, x = struct.unpack_from("<HH", body, local_header_at(body, b"data/") + 26)
        back_onto_its_header = 2**32 - (30 + n + x)
        with open(streamed, "rb") as f:
            body = f.read()
        self.assertEqual(struct.unpack_from("<H", body, local_header_at(body, b"readme.txt") + 6)[0] & 8, 8)
        self.assertEqual(struct.unpack_from("<I", body, local_header_at(body, b"readme.txt") + 18)[0], 0)
        disagree = 'damaged ZIP archive: local and central headers of "%s" disagree on '
        cases = [  # what, source, entry, changes, message
            ("name", plain, b"readme.txt", {"new_name": b"readme.txu"},
             disagree % "readme.txt" + 'the name (local "readme.txu", central "readme.txt")'),
            ("method", plain, b"readme.txt", {"method": 0}, disagree % "readme.txt" + "the method (local 0, central 8)"),
            ("encryption", plain, b"readme.txt", {"flags": lambda old: old | 1},
             disagree % "readme.txt" + "encryption, flag bit 0 (local set, central clear)"),
            ("descriptor", plain, b"readme.txt", {"flags": lambda old: old | 8},
             disagree % "readme.txt" + "the use of a data descriptor, flag bit 3 (local set, central clear)"),
            ("other flags", plain, b"readme.txt", {"flags": lambda old: old | 0x800},
             disagree % "readme.txt" + "the flags (local 0x%04x, central 0x%04x)" % (
                 readme.flag_bits | 0x800, readme.flag_bits)),
            ("CRC-32", plain, b"readme.txt", {"crc": readme.CRC ^ 1},
             disagree % "readme.txt" + "the CRC-32 (local 0x%08x, central 0x%08x)" % (readme.CRC ^ 1, readme.CRC)),
            # A folder claiming 4 GiB less its header's length: a relative
            # seek by that much goes back onto the header itself.
            ("compressed size", plain, b"data/", {"csize": back_onto_its_header},
             disagree % "data/" + "the compressed size (local %d, central 0)" % back_onto_its_header),
            ("uncompressed size", plain, b"readme.txt", {"usize": readme.file_size + 1},
             disagree % "readme.txt" + "the uncompressed size (local %d, central %d)" % (
                 readme.file_size + 1, readme.file_size)),
            ("empty local name", plain, b"readme.txt", {"empty_name": True},
             'entry "readme.txt" has an empty name in its local header'),
            # Ahead of a data descriptor a writer may leave 0, but no other size.
            ("size before a descriptor", streamed, b"readme.txt", {"csize": 1},
             disagree % "readme.txt" + "the compressed size (local 1, central %d)" % streamed_readme.compress_size),
        ]
        for what, source, entry, changes, message in cases:
            with self.subTest(what):
                with open(source, "rb") as f:
                    data = bytearray(f.read())
                patch_local(data, entry, **changes)
                damaged, exe = self.path("damaged.zip"), self.path("out.exe")
                with open(damaged, "wb") as f:
                    f.write(data)
                self.assertRefused(build(damaged, exe), exe, damaged + ": " + message)
        # Unpatched, both build.
        for source in (plain, streamed):
            exe = self.path("good.exe")
            self.assertEqual(build(source, exe).returncode, 0)
            os.remove(exe)

    def test_long_names_within_windows_limits_are_accepted(self):
        # Once refused over 200 bytes: a part of 255 units, and a name of
        # 2,000 bytes of such parts.
        deep = "/".join(["p" * 249] * 8)
        for name in ("n" * 255, deep):
            r = build(self.archive("long-ok.zip", [(name, b"x")]), self.path("ok.exe"))
            self.assertEqual(r.returncode, 0, r.stderr)

    def test_header_texts_over_their_limits(self):
        limits = {"--folder": 260, "--message": 513, "--caption": 64, "--info": 511}
        for option, limit in limits.items():
            with self.subTest(option):
                exe = self.path("t.exe")
                r = build(self.tree, exe, option, "x" * limit)
                self.assertEqual(r.returncode, 0, r.stderr)
                os.remove(exe)
                self.assertRefused(build(self.tree, exe, option, "x" * (limit + 1)), exe,
                                   "%s text is %d bytes; at most %d fit" % (option, limit + 1, limit))
        # Each within its limit, but too much for the 1256-byte block.
        exe = self.path("all.exe")
        self.assertRefused(build(self.tree, exe, "--folder", "f" * 260, "--message", "m" * 513, "--caption",
                                 "c" * 64, "--info", "i" * 511), exe, "at most 1256 fit")

    def test_stubs_that_cannot_take_the_archive(self):
        built = self.path("built.exe")
        self.assertEqual(build(self.tree, built).returncode, 0)
        cases = [
            ("no room for a section header", stub_file("full.exe", synthetic_stub(sections=3)),
             "no room for one more section header"),
            ("slot not empty", stub_file("busy.exe", synthetic_stub(slot_bytes=b"\x01" * 8)),
             "no room for one more section header"),
            ("no configuration block", stub_file("nomarker.exe", synthetic_stub(marker=False)),
             "no configuration block"),
            ("signed", stub_file("signed.exe", synthetic_stub(signed=True)), "the stub is signed"),
            ("a self-extractor", built, "already has a _sorvex_ section"),
            ("not a program", self.path("tree/readme.txt"), "not a Windows executable"),
            ("an ARM64 program", stub_file("arm64.exe", synthetic_stub(arch=0xAA64)),
             "not an x86 (i386) or x64 (x86-64) executable"),
            ("x64 machine, PE32 header", stub_file("mixed.exe", synthetic_stub(arch=0x8664, optional_size=224)),
             "not a PE32+ executable"),
        ]
        for label, stub, message in cases:
            with self.subTest(label):
                exe = self.path("s.exe")
                self.assertRefused(build(self.tree, exe, stub=stub), exe, message)
        odd = stub_file("odd.exe", synthetic_stub(optional_size=240))
        exe = self.path("odd-out.exe")
        self.assertEqual(build(self.tree, exe, stub=odd).returncode, 0)
        os.remove(exe)
        self.assertRefused(build(self.tree, exe, "--crc-from-sections", stub=odd), exe,
                           "needs the standard 224-byte optional header")
        odd64 = stub_file("odd64.exe", synthetic_stub(arch="x64", optional_size=232))
        self.assertRefused(build(self.tree, exe, "--crc-from-sections", stub=odd64), exe,
                           "needs the standard 240-byte optional header")

    def test_arch_and_stub_of_another_kind(self):
        stubs = real_stubs()
        for arch, other in (("x86", "x64"), ("x64", "x86")):
            with self.subTest(arch=arch):
                exe = self.path("mismatch.exe")
                self.assertRefused(build(self.tree, exe, "--arch", arch, stub=stubs[other]), exe,
                                   "an %s stub, but --arch %s was asked for" % (other, arch))

    def test_refusal_keeps_an_existing_output(self):
        exe = self.path("keep.exe")
        with open(exe, "wb") as f:
            f.write(b"previous")
        r = build(self.archive("bz.zip", [("a", b"b")], compression=zipfile.ZIP_BZIP2), exe)
        self.assertNotEqual(r.returncode, 0)
        with open(exe, "rb") as f:
            self.assertEqual(f.read(), b"previous")

    def test_read_back_catches_damage(self):
        # The builder's read-back, run by --list on a copy of a good file
        # with one byte flipped, names what is wrong and fails the exit
        # status.
        good = self.path("good.exe")
        self.assertEqual(build(self.tree, good).returncode, 0)
        good_sections = self.path("good-sections.exe")
        self.assertEqual(build(self.tree, good_sections, "--crc-from-sections").returncode, 0)
        with open(good, "rb") as f:
            data = f.read()
        cfg = sfxfile.read_config(data)
        local, end = sfxfile.walk_like_stub(data, cfg["archiveStart"])
        readme = [e for e in local if e["name"] == b"readme.txt"][0]
        central = sfxfile.central_directory(data)[0]
        pe_header = sfxfile.Pe(data).pe
        cases = [  # where, the file, offset, what the read-back reports
            ("PE header, in the CRC", good, pe_header + 8, "stub CRC"),
            ("configuration block", good, cfg["offset"] + 24, "totalSize"),
            ("header text", good, cfg["headerTextOffset"], "stub CRC"),
            ("local CRC-32", good, readme["offset"] + 14, 'headers of "readme.txt" disagree on the CRC-32'),
            ("local method", good, readme["offset"] + 8, 'headers of "readme.txt" disagree on the method'),
            ("local flags", good, readme["offset"] + 6, 'headers of "readme.txt" disagree on encryption'),
            ("local compressed size", good, readme["offset"] + 18, "disagree on the compressed size"),
            ("local uncompressed size", good, readme["offset"] + 22, "disagree on the uncompressed size"),
            ("local name", good, readme["offset"] + 30, 'headers of "readme.txt" disagree on the name'),
            ("deflated data", good, readme["data"] + 5, "readme.txt"),
            ("central directory", good, end - 46 * len(central) - 1, "damaged ZIP archive"),
            ("end record", good, end + 16, "damaged ZIP archive"),
            ("padding", good, len(data) - 1, "padding after the end record"),
            # Outside the CRC region only the PE checksum sees a damaged header.
            ("PE header, outside the CRC", good_sections, pe_header + 8, "PE checksum"),
        ]
        for label, source, offset, message in cases:
            with self.subTest(label):
                with open(source, "rb") as f:
                    damaged = bytearray(f.read())
                damaged[offset] ^= 0xFF
                exe = self.path("damaged.exe")
                with open(exe, "wb") as f:
                    f.write(damaged)
                r = run([BUILDER, "--list", exe])
                self.assertEqual(r.returncode, 1, r.stdout)
                read_back = [l for l in r.stdout.splitlines() if l.startswith("Read-back: ")]
                self.assertEqual(len(read_back), 1, r.stdout)
                self.assertTrue(read_back[0].startswith("Read-back: read-back check failed: "), read_back[0])
                self.assertIn(message, read_back[0])
        for sound in (good, good_sections):
            r = run([BUILDER, "--list", sound])
            self.assertEqual(r.returncode, 0, r.stdout)
            self.assertIn("Read-back: the file is sound", r.stdout)

    def test_read_back_holds_local_headers_to_their_central_records(self):
        # In a self-extractor the stub reads the local headers alone, so the
        # read-back (--list) wants every value there, also where a data
        # descriptor follows (an input archive may leave 0 there).
        archive, good = self.path("streamed.zip"), self.path("good.exe")
        zip_with_bsdtar(self.tree, archive)
        self.assertEqual(build(archive, good).returncode, 0)
        with open(good, "rb") as f:
            data = f.read()
        n, x = struct.unpack_from("<HH", data, local_header_at(data, b"data/") + 26)
        back_onto_its_header = 2**32 - (30 + n + x)
        readme = {e["name"]: e for e in sfxfile.central_directory(data)[0]}[b"readme.txt"]
        self.assertTrue(readme["flags"] & 8, "readme.txt has no data descriptor")
        cases = [  # what, entry, changes, what the read-back says
            ("a folder claiming 4 GiB less its header", b"data/", {"csize": back_onto_its_header},
             'headers of "data/" disagree on the compressed size (local %d, central 0)' % back_onto_its_header),
            ("no CRC-32 before a descriptor", b"readme.txt", {"crc": 0},
             'headers of "readme.txt" disagree on the CRC-32 (local 0x00000000, central 0x%08x)' % readme["crc"]),
            ("no sizes before a descriptor", b"readme.txt", {"csize": 0, "usize": 0},
             'headers of "readme.txt" disagree on the compressed size (local 0, central %d)' % readme["csize"]),
            ("an empty local name", b"readme.txt", {"empty_name": True},
             'entry "readme.txt" has an empty name in its local header'),
        ]
        for what, entry, changes, message in cases:
            with self.subTest(what):
                damaged = bytearray(data)
                patch_local(damaged, entry, **changes)
                exe = self.path("damaged.exe")
                with open(exe, "wb") as f:
                    f.write(damaged)
                r = run([BUILDER, "--list", exe])
                self.assertEqual(r.returncode, 1, r.stdout)
                self.assertIn("Read-back: read-back check failed: ", r.stdout)
                self.assertIn(message, r.stdout)
        r = run([BUILDER, "--list", good])
        self.assertEqual(r.returncode, 0, r.stdout)

    def test_usage_errors(self):
        exe = self.path("u.exe")
        cases = [
            ([self.tree, "-o", exe, "--bogus"], "unknown option --bogus"),
            ([self.tree, "-o", exe, "--startup-buttons", "maybe"], "takes yesno or okcancel"),
            ([self.tree, "-o", exe, "--arch", "arm64"], "--arch takes x86 or x64, not arm64"),
            ([self.tree, "-o", exe, "--message"], "--message needs a value"),
            ([self.tree, "-o", exe, "--auto=1"], "--auto takes no value"),
            ([self.tree], "no OUTPUT"),
            (["-o", exe], "no INPUT"),
            ([self.tree, self.tree, "-o", exe], "more than one INPUT"),
            ([self.tree, "-o", exe, "--password-prompt", "--no-password-prompt"], "contradict each other"),
            (["--list"], "--list needs a value"),
        ]
        for args, message in cases:
            with self.subTest(args=args):
                r = run([BUILDER] + args)
                self.assertEqual(r.returncode, 2)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(exe))


if __name__ == "__main__":
    import unittest
    unittest.main()


class RunCommandRefusals(TempDirTest):
    """--run names a program inside the extraction folder, of a kind that the
    stub can start; --temp goes with --run."""

    def test_refused_commands(self):
        source = os.path.join(self.dir, "in")
        os.makedirs(source)
        with open(os.path.join(source, "setup.exe"), "wb") as f:
            f.write(b"MZ")
        out = os.path.join(self.dir, "out.exe")
        for options, message in [
                (["--run", "C:\\setup.exe"], "not an absolute path"),
                (["--run", "\\setup.exe"], "not an absolute path"),
                (["--run", "/tmp/setup.exe"], "not an absolute path"),
                (["--run", "..\\setup.exe"], "climb out"),
                (["--run", "a/../../setup.exe"], "climb out"),
                (["--run", "\"sub dir\\..\\..\\x.exe\" /q"], "climb out"),
                # Windows trims trailing dots and spaces: these are ".." too.
                (["--run", "\"sub dir\\.. \\x.exe\""], "climb out"),
                (["--run", ".../setup.exe"], "climb out"),
                (["--run", "100%.cmd"], "which cmd.exe would expand"),
                (["--run", "set?up.exe"], "may not hold a control character"),
                (["--run", "setup.com"], ".exe, .msi, .cmd or .bat"),
                (["--run", "  "], "needs a program"),
                (["--run", "\"setup.exe"], "never closed"),
                (["--temp"], "--temp needs --run")]:
            with self.subTest(options=options):
                r = build(source, out, *options)
                self.assertEqual(r.returncode, 2, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(out))

    def test_accepted_command_is_listed(self):
        source = os.path.join(self.dir, "in")
        os.makedirs(os.path.join(source, "sub dir"))
        with open(os.path.join(source, "sub dir", "setup.msi"), "wb") as f:
            f.write(b"x")
        out = os.path.join(self.dir, "out.exe")
        run_ok(build_args(source, out, "--run", "\"sub dir/setup.msi\" /qn", "--temp", "--silent"))
        listing = run_ok([BUILDER, "--list", out]).stdout
        self.assertIn("RUN TEMP SILENT", listing)
        self.assertIn('run:      ""sub dir/setup.msi" /qn"', listing)
        # Without --run, header string 2 stays empty and no run is listed.
        plain = os.path.join(self.dir, "plain.exe")
        run_ok(build_args(source, plain))
        self.assertNotIn("run:", run_ok([BUILDER, "--list", plain]).stdout)
