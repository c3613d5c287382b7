"""Spanned sets end to end: sorvex-build --span writes the disk folders,
sorvex-run extracts them with drive A: swapped from disk to disk at each
prompt, and the result is compared with what unzip extracts from the input
archive. The layout of the set is checked against PKWARE's spanned format
by reading its records, and by 7z, which reads split archives."""
import os
import random
import shutil
import struct
import subprocess
import unittest
import zipfile

from e2e_support import SORVEX_BUILD, SORVEX_RUN, E2ETest, Run, sample_tree, set_times, tree, windows_path

WRONG_DISK = "Please insert disk %d in drive A:."
MISSING = "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d."
HEADER_CORRUPT = "Sorvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
# The stub takes some 52 KiB of the first disk. Where a volume ends inside a
# local header, 7z (16.02) refuses the set; this size, with 200,000 bytes of
# noise, ends each one in file data and still makes at least four disks.
# Disks just larger than the executable with its English texts alone
# (--languages en): the first disk holds the executable and a few KB of the
# archive, and the set spans several disks.
SIZE = 61440


class SetTest(E2ETest):
    """Making, running and reading sets; self.archive is the builder's input."""

    # ---- making and running sets ----------------------------------------

    def build_set(self, *options, size=SIZE, folder="set", name="SETUP.EXE"):
        os.makedirs(self.path(folder), exist_ok=True)
        proc = subprocess.run([SORVEX_BUILD, "--span", str(size), "--languages", "en", *options, self.archive,
                               "-o", self.path(folder, name)], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        disks = sorted((d for d in os.listdir(self.path(folder)) if d.startswith("disk")),
                       key=lambda d: int(d[4:]))
        self.assertEqual(disks, ["disk%d" % i for i in range(1, len(disks) + 1)])
        return [self.path(folder, d) for d in disks]

    def run_set(self, first, swaps, answers, out="out", exe="A:\\SETUP.EXE", password=None):
        out = self.path(out)
        shutil.rmtree(out, ignore_errors=True)
        cmd = [SORVEX_RUN, "--drive", "A=" + first, "--folder", windows_path(out)]
        if password is not None:
            with open(self.path("password.txt"), "w") as fh:
                fh.write(password + "\n")
            cmd += ["--password-file", self.path("password.txt")]
        if swaps:
            cmd += ["--swap", ",".join(swaps)]
        if answers:
            cmd += ["--answer", ",".join(answers)]
        proc = subprocess.run(cmd + [exe], capture_output=True, text=True, cwd=self.work, timeout=300)
        self.assertNotIn("Sanitizer", proc.stderr)
        return Run(proc), out

    def run_through(self, disks, password=None):
        """Each prompt answered by inserting the next disk and pressing OK."""
        return self.run_set(disks[0], disks[1:], ["ok"] * (len(disks) - 1), password=password)

    def read(self, *parts):
        with open(os.path.join(*parts), "rb") as fh:
            return fh.read()

    def as_split_archive(self, disks, volume):
        """The set's volumes copied as a split archive, as 7z takes one
        (NAME.z01, NAME.z02, ..., NAME.zip): the path of its last part."""
        split = self.path("split")
        shutil.rmtree(split, ignore_errors=True)
        os.makedirs(split)
        for i, disk in enumerate(disks, 1):
            target = "set.zip" if i == len(disks) else "set.z%02d" % i
            shutil.copy(os.path.join(disk, volume), os.path.join(split, target))
        return os.path.join(split, "set.zip")

    def extract_with_7z(self, disks, volume):
        """What 7z extracts from the set."""
        out = self.path("7z-out")
        shutil.rmtree(out, ignore_errors=True)
        proc = subprocess.run(["7z", "x", "-y", "-o" + out, self.as_split_archive(disks, volume)],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        return out

    def archive_start(self, exe):
        marker = exe.find(b"QRV\x01sfx\x02")
        return struct.unpack("<I", exe[marker + 12:marker + 16])[0]

    def central_records(self, volumes, disk, offset, size):
        """(name, disk of its local header, disk the record starts on, offset)."""
        data = volumes[disk][offset:] + b"".join(volumes[disk + 1:])
        starts = [len(volumes[disk]) - offset]
        for v in volumes[disk + 1:]:
            starts.append(starts[-1] + len(v))
        records, pos = [], 0
        while pos < size:
            self.assertEqual(data[pos:pos + 4], b"PK\x01\x02")
            n, m, k = struct.unpack("<HHH", data[pos + 28:pos + 34])
            local_disk, = struct.unpack("<H", data[pos + 34:pos + 36])
            local_offset, = struct.unpack("<I", data[pos + 42:pos + 46])
            on = disk + sum(1 for s in starts if s <= pos)
            records.append((data[pos + 46:pos + 46 + n], local_disk, on, local_offset))
            pos += 46 + n + m + k
        return records


class SpannedSet(SetTest):
    def setUp(self):
        super().setUp()
        self.source = self.path("source")
        self.files = sample_tree(self.source)
        rng = random.Random(15)
        with open(os.path.join(self.source, "bin", "noise.bin"), "wb") as fh:
            fh.write(bytes(rng.randrange(256) for _ in range(200000)))  # does not deflate
        set_times(self.source)
        self.archive = self.path("input.zip")
        # The noise entry last, well past the start of the archive.
        subprocess.run(["zip", "-q", "-r", self.archive, ".", "-x", "bin/noise.bin"], cwd=self.source, check=True)
        subprocess.run(["zip", "-q", self.archive, "bin/noise.bin"], cwd=self.source, check=True)
        self.count = len(self.files) + 1

    # ---- the tests ---------------------------------------------------------

    def test_sets_extract_like_unzip(self):
        reference = self.unzip(self.archive)
        for options, volume in (((), "SETUP.ZIP"), (("--exe-volumes",), "SETUP.EXE")):
            with self.subTest(volumes=volume):
                shutil.rmtree(self.path("set"), ignore_errors=True)
                disks = self.build_set(*options)
                self.assertGreaterEqual(len(disks), 4)
                for disk in disks:
                    self.assertTrue(os.path.isfile(os.path.join(disk, volume)), disk)
                run, out = self.run_through(disks)
                self.assertEqual(run.code, 0, run.stderr)
                self.assertEqual(run.texts[:-1], [WRONG_DISK % n for n in range(2, len(disks) + 1)])
                self.assertEqual(run.texts[-1], "%d file(s) unzipped successfully" % self.count)
                self.assertSameTree(out, reference)

    def test_layout_is_a_spanned_zip(self):
        for options, volume in (((), "SETUP.ZIP"), (("--exe-volumes",), "SETUP.EXE")):
            with self.subTest(volumes=volume):
                shutil.rmtree(self.path("set"), ignore_errors=True)
                disks = self.build_set(*options)
                volumes = [self.read(d, volume) for d in disks]
                exe = self.read(disks[0], "SETUP.EXE")
                start = self.archive_start(exe) if volume == "SETUP.EXE" else 0
                # Spanning signature first; every disk within SIZE; labels.
                self.assertEqual(volumes[0][start:start + 4], b"PK\x07\x08")
                first = len(volumes[0]) + (0 if volume == "SETUP.EXE" else len(exe))
                self.assertLessEqual(first, SIZE)
                self.assertEqual(len(exe) % 512, 0)
                for i, (disk, data) in enumerate(zip(disks, volumes), 1):
                    self.assertLessEqual(len(data), SIZE)
                    self.assertEqual(self.read(disk, "label"), b"PKBACK# %03d\n" % i)
                    if i > 1:
                        self.assertEqual(sorted(os.listdir(disk)), sorted(["label", volume]))
                # The end record, whole on the last disk, names its disk and
                # where the central directory starts.
                last = volumes[-1]
                end = last.rfind(b"PK\x05\x06")
                (this_disk, cd_disk, here, total, cd_size, cd_offset, _) = struct.unpack(
                    "<HHHHIIH", last[end + 4:end + 22])
                self.assertEqual(this_disk, len(disks) - 1)
                with zipfile.ZipFile(self.archive) as z:
                    self.assertEqual(total, len(z.namelist()))
                records = self.central_records(volumes, cd_disk, cd_offset, cd_size)
                self.assertEqual(len(records), total)
                self.assertEqual(here, sum(1 for r in records if r[2] == len(disks) - 1))
                # Every local header is where its central record says, with
                # the same name, even where it runs on onto the next disk.
                for name, disk, _, offset in records:
                    stream = volumes[disk][offset:] + (volumes[disk + 1] if disk + 1 < len(volumes) else b"")
                    self.assertEqual(stream[:4], b"PK\x03\x04", name)
                    length = struct.unpack("<H", stream[26:28])[0]
                    self.assertEqual(stream[30:30 + length], name)

    def test_7z_reads_the_set(self):
        reference = tree(self.unzip(self.archive))
        for options, volume in (((), "SETUP.ZIP"), (("--exe-volumes",), "SETUP.EXE")):
            with self.subTest(volumes=volume):
                shutil.rmtree(self.path("set"), ignore_errors=True)
                mine = tree(self.extract_with_7z(self.build_set(*options), volume))
                self.assertEqual(sorted(mine), sorted(reference))
                for path, (kind, data, _) in reference.items():
                    self.assertEqual(mine[path][1], data, path)

    def test_set_on_one_disk_carries_the_span_marker(self):
        disks = self.build_set(size=1457664)
        self.assertEqual(len(disks), 1)
        self.assertEqual(self.read(disks[0], "SETUP.ZIP")[:4], b"PK00")
        run, out = self.run_set(disks[0], [], [])
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(run.texts, ["%d file(s) unzipped successfully" % self.count])
        self.assertSameTree(out, self.unzip(self.archive))

    def noise_entry(self, folder, *options):
        """From a set on one disk (its stream is the same whatever the disks'
        size): the size of disk 1's executable, and where the noise entry's
        local header and data begin in the stream."""
        one = self.build_set(*options, size=1457664, folder=folder)
        stream = self.read(one[0], "SETUP.ZIP")
        exe_size = os.path.getsize(os.path.join(one[0], "SETUP.EXE"))
        local = [i for i in range(len(stream)) if stream.startswith(b"PK\x03\x04", i)]
        big = next(p for p in local if stream[p + 30:p + 30 + 13] == b"bin/noise.bin")
        data = big + 30 + 13 + struct.unpack("<H", stream[big + 28:big + 30])[0]
        return exe_size, big, data

    def test_volume_ends_inside_every_kind_of_record(self):
        exe_size, big, data = self.noise_entry("one")
        cuts = {
            "inside a signature": big + 2,
            "inside a local header": big + 4 + 11,
            "inside a name": big + 30 + 5,
            "inside entry data, 300 bytes into a chunk": data + 2048 + 300,
            "inside entry data, at a chunk boundary": data + 2048,
        }
        reference = self.unzip(self.archive)
        for what, cut in cuts.items():
            with self.subTest(what):
                folder = "cut-%d" % cut
                # With .ZIP volumes, disk 1 holds the executable and the first
                # `SIZE - executable` bytes of the stream.
                disks = self.build_set(size=exe_size + cut, folder=folder)
                self.assertEqual(os.path.getsize(os.path.join(disks[0], "SETUP.ZIP")), cut)
                run, out = self.run_through(disks)
                self.assertEqual(run.code, 0, run.stderr)
                self.assertSameTree(out, reference)

    def test_encrypted_entry_across_disks(self):
        # The same archive encrypted: the 12-byte encryption header and the
        # data are read and decrypted across the volume's end.
        os.remove(self.archive)
        subprocess.run(["zip", "-q", "-P", "secret", "-r", self.archive, ".", "-x", "bin/noise.bin"],
                       cwd=self.source, check=True)
        subprocess.run(["zip", "-q", "-P", "secret", self.archive, "bin/noise.bin"], cwd=self.source, check=True)
        exe_size, _, data = self.noise_entry("one")
        reference = self.unzip(self.archive, password="secret")
        for what, cut in (("inside the encryption header", data + 5), ("inside entry data", data + 12 + 2048 + 300)):
            with self.subTest(what):
                disks = self.build_set(size=exe_size + cut, folder="cut-%d" % cut)
                run, out = self.run_through(disks, password="secret")
                self.assertEqual(run.code, 0, run.stderr)
                self.assertSameTree(out, reference)

    def test_aes_entry_across_disks(self):
        # Encrypted by the builder (AE-2): the salt and verifier, the data
        # and the authentication code are read across the volume's end.
        with open(self.path("secret.txt"), "w") as fh:
            fh.write("secret\n")
        options = ("--encrypt", "aes256", "--password-file", self.path("secret.txt"))
        exe_size, _, data = self.noise_entry("one", *options)
        noise_size = os.path.getsize(os.path.join(self.source, "bin", "noise.bin"))
        code = data + 18 + noise_size  # stored: the data is as long as the file
        reference = self.unzip(self.archive)
        for what, cut in (("inside the salt", data + 5), ("inside entry data", data + 18 + 2048 + 300),
                          ("inside the authentication code", code + 4)):
            with self.subTest(what):
                disks = self.build_set(*options, size=exe_size + cut, folder="cut-%d" % cut)
                run, out = self.run_through(disks, password="secret")
                self.assertEqual(run.code, 0, run.stderr)
                self.assertSameTree(out, reference)

    def test_wrong_disk_and_no_disk_on_the_way(self):
        disks = self.build_set()
        # Asked for disk 2: disk 3 goes in (asked again), then none (the
        # missing-disk box, Retry), then disk 2; then the rest in order.
        swaps = [disks[2], "none", disks[1]] + disks[2:]
        answers = ["ok", "ok", "retry"] + ["ok"] * (len(disks) - 2)
        run, out = self.run_set(disks[0], swaps, answers)
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(run.texts[:4], [WRONG_DISK % 2, WRONG_DISK % 2, MISSING % 2, WRONG_DISK % 3])
        self.assertSameTree(out, self.unzip(self.archive))

    def test_abort_and_cancel_end_the_run(self):
        disks = self.build_set()
        for answer, swap, texts in (("cancel", "-", [WRONG_DISK % 2]),
                                    ("abort", "none", [WRONG_DISK % 2, MISSING % 2])):
            with self.subTest(answer):
                answers = ["ok", answer] if swap == "none" else [answer]
                run, out = self.run_set(disks[0], [swap, "-"], answers)
                self.assertEqual(run.code, 1)
                # No further box after the prompt: no error, no success box.
                self.assertEqual(run.texts, texts)
                self.assertEqual(run.stdout.strip(), "Unzip Aborted")

    def test_first_disk_prompt_at_start_up(self):
        disks = self.build_set()
        unlabelled = self.path("unlabelled")
        shutil.copytree(disks[0], unlabelled)
        os.remove(os.path.join(unlabelled, "label"))
        # Abort: the program ends, no dialog, no further box.
        run, _ = self.run_set(unlabelled, [], [])
        self.assertEqual(run.code, 1)
        self.assertEqual(run.texts, [MISSING % 1])
        self.assertIn("start-up ended before the main dialog", run.stderr)
        # Ignore: the disk in the drive is taken as disk 1 (asked for by the
        # start-up, by the header text read and by the run).
        # Disk 2 is then asked for with the unlabelled disk still in the drive.
        run, out = self.run_set(unlabelled, ["-"] * 3 + disks[1:],
                                ["ignore"] * 3 + ["retry"] + ["ok"] * (len(disks) - 2))
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(run.texts[:5], [MISSING % 1] * 3 + [MISSING % 2, WRONG_DISK % 3])
        self.assertSameTree(out, self.unzip(self.archive))

    def test_volume_missing_on_the_disk_is_header_corrupt(self):
        disks = self.build_set()
        os.remove(os.path.join(disks[1], "SETUP.ZIP"))
        run, out = self.run_set(disks[0], [disks[1]], ["ok"])
        self.assertEqual(run.code, 2)  # header corrupt: unreadable
        self.assertEqual(run.texts[:2], [WRONG_DISK % 2, HEADER_CORRUPT])

    def test_builder_refusals_leave_nothing(self):
        os.makedirs(self.path("set"))
        cases = [
            (["--exe-volumes"], "--exe-volumes needs --span"),
            (["--span", "100"], "--span takes"),
            (["--span", "1.44M"], "--span takes"),
            (["--span", "8192", "--exe-volumes"], "leaves no room on disk 1"),
            (["--span", "4096"], "leaves no room on disk 1"),
        ]
        for options, message in cases:
            with self.subTest(options=options):
                proc = subprocess.run([SORVEX_BUILD, *options, self.archive, "-o", self.path("set", "S.EXE")],
                                      capture_output=True, text=True)
                self.assertNotEqual(proc.returncode, 0)
                self.assertIn(message, proc.stderr)
                self.assertEqual(os.listdir(self.path("set")), [])
        # An old set is never overwritten.
        disks = self.build_set()
        before = {d: self.read(d, "SETUP.ZIP") for d in disks}
        proc = subprocess.run([SORVEX_BUILD, "--span", str(SIZE * 2), self.archive, "-o",
                               self.path("set", "SETUP.EXE")], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("remove the old set", proc.stderr)
        self.assertEqual({d: self.read(d, "SETUP.ZIP") for d in disks}, before)
        self.assertEqual(sorted(os.listdir(self.path("set"))), sorted(os.path.basename(d) for d in disks))


class Zip64Set(SetTest):
    """A set of more than 65,535 entries: its ZIP64 end record and locator
    name their disks and offsets as the end record does."""

    def setUp(self):
        super().setUp()
        self.archive = self.source = self.path("source")
        for d in range(66):
            os.makedirs(os.path.join(self.source, "d%02d" % d))
            for i in range(1000):
                open(os.path.join(self.source, "d%02d" % d, "f%04d.txt" % i), "w").close()
        # Behind the empty files: data where a volume can end (7z refuses a
        # set whose volume ends inside a record).
        os.makedirs(os.path.join(self.source, "z"))
        with open(os.path.join(self.source, "z", "noise.bin"), "wb") as fh:
            fh.write(random.Random(64).randbytes(2500000))
        set_times(self.source)
        self.files = 66001
        self.entries = self.files + 67  # and the folders

    def test_zip64_end_records_name_their_disks(self):
        disks = self.build_set(size=1457664)
        volumes = [self.read(d, "SETUP.ZIP") for d in disks]
        last = len(disks) - 1
        end = volumes[-1].rfind(b"PK\x05\x06")
        this_disk, cd_disk, here, total, cd_size, cd_offset = struct.unpack_from("<HHHHII", volumes[-1], end + 4)
        self.assertEqual((this_disk, total), (last, 0xFFFF))
        # The locator, just before the end record, names the disk and offset
        # of the ZIP64 end record and the number of disks.
        locator = end - 20
        self.assertEqual(volumes[-1][locator:locator + 4], b"PK\x06\x07")
        z64_disk, z64_offset, disk_count = struct.unpack_from("<IQI", volumes[-1], locator + 4)
        self.assertEqual((z64_disk, disk_count), (last, len(disks)))
        z64 = volumes[z64_disk][z64_offset:]
        self.assertEqual(z64[:4], b"PK\x06\x06")
        (size, _, _, z64_this, z64_cd_disk, z64_here, z64_total, z64_cd_size,
         z64_cd_offset) = struct.unpack_from("<QHHIIQQQQ", z64, 4)
        self.assertEqual((size, z64_this, z64_total), (44, last, self.entries))
        # The central directory starts on an earlier disk than the end.
        self.assertLess(z64_cd_disk, last)
        self.assertEqual((z64_cd_disk, z64_cd_size, z64_cd_offset, z64_here), (cd_disk, cd_size, cd_offset, here))
        records = self.central_records(volumes, z64_cd_disk, z64_cd_offset, z64_cd_size)
        self.assertEqual(len(records), self.entries)
        self.assertEqual(z64_here, sum(1 for r in records if r[2] == last))
        for name, disk, _, offset in records[::997]:
            stream = volumes[disk][offset:] + (volumes[disk + 1] if disk + 1 < len(volumes) else b"")
            self.assertEqual(stream[:4], b"PK\x03\x04", name)
        run, out = self.run_through(disks)
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(run.texts[-1], "%d file(s) unzipped successfully" % self.files)
        self.assertSameTree(out, self.source)

        # Disks that end inside the noise: 7z reads the set (two disks).
        stream = b"".join(volumes)
        noise = stream.rfind(b"PK\x03\x04", 0, stream.find(b"PK\x01\x02"))
        cut = noise + 30 + len("z/noise.bin") + 2400000
        exe_size = os.path.getsize(os.path.join(disks[0], "SETUP.EXE"))
        two = self.build_set(size=exe_size + cut, folder="two")
        self.assertEqual(len(two), 2)
        self.assertSameTree(self.extract_with_7z(two, "SETUP.ZIP"), self.source)


def zip64_field(extra):
    """The values of the ZIP64 extra field (0x0001), as 64-bit numbers."""
    while len(extra) >= 4:
        kind, size = struct.unpack_from("<HH", extra)
        if kind == 1:
            return struct.unpack_from("<%dQ" % (size // 8), extra, 4)
        extra = extra[4 + size:]
    return None


def free_space(path):
    st = os.statvfs(path)
    return " (%d MiB free in %s)" % (st.f_bavail * st.f_frsize >> 20, path)


class LargeSet(SetTest):
    """A set that unzips to more than 4 GiB: one entry of 4.5 GiB of zeros,
    deflated by Python's zipfile to 4.7 MB, spans four 1.44 MB disks. One
    build serves every check; the 4.5 GiB unzipped is read back as it
    streams from the disk and deleted at once."""

    BYTES = 9 << 29

    def setUp(self):
        super().setUp()
        self.archive = self.path("zeros.zip")
        # Streamed into the archive: the zeros are never on the disk.
        with zipfile.ZipFile(self.archive, "w", zipfile.ZIP_DEFLATED, compresslevel=1) as z:
            info = zipfile.ZipInfo("big.bin", (2024, 1, 1, 0, 0, 0))
            info.compress_type = zipfile.ZIP_DEFLATED
            with z.open(info, "w", force_zip64=True) as w:
                part = bytes(1 << 24)
                for _ in range(self.BYTES // len(part)):
                    w.write(part)
        with zipfile.ZipFile(self.archive) as z:
            self.entry = z.getinfo("big.bin")
        self.assertEqual(self.entry.file_size, self.BYTES)

    def assertZeros(self, path, size):
        """The file holds exactly size bytes, every one zero; read in parts."""
        zeros, done = bytes(1 << 24), 0
        with open(path, "rb") as fh:
            while True:
                part = fh.read(len(zeros))
                if not part:
                    break
                if part != zeros[:len(part)]:
                    at = next(i for i, b in enumerate(part) if b)
                    self.fail("%s: byte %d is %d, not zero" % (path, done + at, part[at]))
                done += len(part)
        self.assertEqual(done, size, path)

    def test_set_over_4_gib(self):
        disks = self.build_set(size=1457664)
        self.assertEqual(len(disks), 4)
        volumes = [self.read(d, "SETUP.ZIP") for d in disks]
        stream = b"".join(volumes)
        csize = self.entry.compress_size

        self.assertEqual(stream[:4], b"PK\x07\x08")
        # The local header, behind the spanning signature: both sizes in its
        # ZIP64 field, the 32-bit ones 0xFFFFFFFF.
        (sig, version, _, method, _, _, crc, size32, usize32, n, m) = struct.unpack_from("<4sHHHHHIIIHH", stream, 4)
        self.assertEqual((sig, version, method, crc), (b"PK\x03\x04", 45, 8, self.entry.CRC))
        self.assertEqual((size32, usize32), (0xFFFFFFFF, 0xFFFFFFFF))
        self.assertEqual(stream[34:34 + n], b"big.bin")
        self.assertEqual(zip64_field(stream[34 + n:34 + n + m]), (self.BYTES, csize))
        data = 34 + n + m

        # The end record on the last disk; no ZIP64 end record (one entry,
        # every disk number and offset fits).
        last = volumes[-1]
        end = last.rfind(b"PK\x05\x06")
        this_disk, cd_disk, here, total, cd_size, cd_offset = struct.unpack_from("<HHHHII", last, end + 4)
        self.assertEqual((this_disk, here, total), (3, 1, 1))
        self.assertNotIn(b"PK\x06\x06", last)
        # The central directory follows the data at once (no descriptor).
        central = sum(len(v) for v in volumes[:cd_disk]) + cd_offset
        self.assertEqual(central, data + csize)
        (sig, _, version, _, method, _, _, crc, size32, usize32, n, m, k, disk, _, _,
         offset) = struct.unpack_from("<4sHHHHHHIIIHHHHHII", stream, central)
        self.assertEqual((sig, version, method, crc), (b"PK\x01\x02", 45, 8, self.entry.CRC))
        self.assertEqual((size32, usize32, disk, offset), (0xFFFFFFFF, 0xFFFFFFFF, 0, 4))
        self.assertEqual(stream[central + 46:central + 46 + n], b"big.bin")
        self.assertEqual(zip64_field(stream[central + 46 + n:central + 46 + n + m]), (self.BYTES, csize))
        self.assertEqual(central + 46 + n + m + k, len(stream) - len(last) + end)

        # 7z tests the set, its volumes as a split archive.
        proc = subprocess.run(["7z", "t", self.as_split_archive(disks, "SETUP.ZIP")], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stdout + proc.stderr)
        self.assertIn("Everything is Ok", proc.stdout)
        self.assertRegex(proc.stdout, r"\nSize: +%d\n" % self.BYTES)

        # Unzipped from the disks in turn; read back, then deleted.
        run, out = self.run_through(disks)
        big = os.path.join(out, "big.bin")
        try:
            self.assertEqual(run.code, 0, run.stderr + free_space(self.work))
            self.assertEqual(run.texts, [WRONG_DISK % 2, WRONG_DISK % 3, WRONG_DISK % 4,
                                         "1 file(s) unzipped successfully"])
            self.assertEqual(os.listdir(out), ["big.bin"])
            self.assertZeros(big, self.BYTES)
        finally:
            shutil.rmtree(out, ignore_errors=True)


if __name__ == "__main__":
    unittest.main()
