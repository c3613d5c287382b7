"""ZIP64: the builder takes archives that use it and writes it only where a
value does not fit its 32-bit field (more than 65,534 entries, an entry of
4 GiB or more); every other output stays as it was."""

import os
import shutil
import struct
import subprocess
import zipfile
import zlib

from fixtures import BUILDER, TempDirTest, build, extract_and_compare, run_ok

SORVEX_RUN = os.path.join(os.path.dirname(BUILDER), "sorvex-run")
ZIP64_END = b"PK\x06\x06"


def free_space(path):
    st = os.statvfs(path)
    return "%d MiB free" % (st.f_bavail * st.f_frsize >> 20)


def listing_tail(exe, lines):
    r = run_ok([BUILDER, "--list", exe])
    out = r.stdout.splitlines()
    end = next(i for i, line in enumerate(out) if line.startswith("encryption:"))
    return out[end - lines:end + 1]


class Zip64Test(TempDirTest):

    def test_more_than_65535_entries_get_the_zip64_end_record(self):
        many = self.path("many")
        for d in range(7):
            os.makedirs(os.path.join(many, "d%d" % d))
            for i in range(10000):
                open(os.path.join(many, "d%d" % d, "f%05d.txt" % i), "w").close()
        exe = self.path("many.exe")
        r = build(many, exe)
        self.assertEqual(r.returncode, 0, r.stderr + free_space(self.dir))
        with open(exe, "rb") as f:
            data = f.read()
        self.assertEqual(data.count(ZIP64_END), 1)
        end = data.rfind(b"PK\x05\x06")
        self.assertEqual(struct.unpack_from("<HH", data, end + 8), (0xFFFF, 0xFFFF))
        zip64 = data.rfind(ZIP64_END)
        self.assertEqual(struct.unpack_from("<QQ", data, zip64 + 24), (70007, 70007))
        self.assertEqual(data.rfind(b"PK\x06\x07"), end - 20)
        self.assertEqual(listing_tail(exe, 1)[0].split()[-2:], ["70007", "files"])
        self.assertEqual(len(zipfile.ZipFile(exe).infolist()), 70007)
        run_ok(["unzip", "-tq", exe])
        out = self.path("out")
        r = subprocess.run([SORVEX_RUN, "--folder", out, exe], capture_output=True, text=True)
        self.assertEqual(r.returncode, 0, r.stderr + free_space(self.dir))
        self.assertEqual(sum(len(names) for _, _, names in os.walk(out)), 70000)
        shutil.rmtree(out)

    def test_python_zip64_records_are_dropped_where_values_fit(self):
        # force_zip64 puts the field in every local header; a file-count
        # limit of 1 makes zipfile write the ZIP64 end record and locator.
        archive, exe = self.path("py64.zip"), self.path("py64.exe")
        script = ("import os, sys, zipfile\n"
                  "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
                  "with zipfile.ZipFile(sys.argv[1], 'w', zipfile.ZIP_DEFLATED) as z:\n"
                  "    for folder, _, names in sorted(os.walk(sys.argv[2])):\n"
                  "        for n in sorted(names):\n"
                  "            p = os.path.join(folder, n)\n"
                  "            with open(p, 'rb') as f, z.open(os.path.relpath(p, sys.argv[2]), 'w',"
                  " force_zip64=True) as w:\n"
                  "                w.write(f.read())\n")
        run_ok(["python3", "-c", script, archive, self.tree])
        with open(archive, "rb") as f:
            raw = f.read()
        self.assertIn(ZIP64_END, raw)
        self.assertEqual(struct.unpack_from("<I", raw, 18)[0], 0xFFFFFFFF)
        r = build(archive, exe)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(exe, "rb") as f:
            data = f.read()
        self.assertNotIn(ZIP64_END, data)
        self.assertNotIn(b"\xff\xff\xff\xff", data[data.find(b"PK\x03\x04"):][:30])
        reference = self.path("reference")  # the files, as zipfile stored them (no empty folders)
        run_ok(["unzip", "-q", archive, "-d", reference])
        extract_and_compare(self, exe, reference)

    def test_entry_of_4_5_gib_keeps_its_zip64_sizes(self):
        # One deflated entry of 4.5 GiB of zeros, as Python's zipfile
        # writes it (ZIP64 field in both headers); the deflate stream is made
        # here, in parts, without the zeros ever being on disk.
        size = 9 << 29
        archive, exe = self.path("zeros.zip"), self.path("zeros.exe")
        comp = zlib.compressobj(1, zlib.DEFLATED, -15)
        part, stream, crc = bytes(1 << 24), [], 0
        for _ in range(size // len(part)):
            stream.append(comp.compress(part))
            crc = zlib.crc32(part, crc)
        stream.append(comp.flush())
        data = b"".join(stream)
        info = zipfile.ZipInfo("zeros.bin", (2024, 1, 1, 0, 0, 0))
        info.compress_type = zipfile.ZIP_DEFLATED
        with zipfile.ZipFile(archive, "w") as z:
            # The stream is written as the entry's data, with its true CRC
            # and sizes, through zipfile's own header writer.
            info.file_size, info.compress_size, info.CRC = size, len(data), crc
            with z._lock:
                info.header_offset = z.fp.tell()
                z.fp.write(info.FileHeader(zip64=True))
                z.fp.write(data)
                z.filelist.append(info)
                z.NameToInfo[info.filename] = info
                z.start_dir = z.fp.tell()
                z._didModify = True
        r = build(archive, exe)
        self.assertEqual(r.returncode, 0, r.stderr + free_space(self.dir))
        self.assertIn("%d bytes unzipped" % size, run_ok([BUILDER, "--list", exe]).stdout)
        self.assertEqual(listing_tail(exe, 3)[0].split()[0], str(size))
        with open(exe, "rb") as f:
            out = f.read()
        local = out.find(b"PK\x03\x04")
        version, = struct.unpack_from("<H", out, local + 4)
        csize, usize, name_len, extra_len = struct.unpack_from("<IIHH", out, local + 18)
        self.assertEqual((version, csize, usize), (45, 0xFFFFFFFF, 0xFFFFFFFF))
        extra = out[local + 30 + name_len:local + 30 + name_len + extra_len]
        self.assertEqual(struct.unpack_from("<HHQQ", extra), (1, 16, size, len(data)))
        self.assertNotIn(ZIP64_END, out)  # one entry, small offsets: not needed
        z = zipfile.ZipFile(exe)
        self.assertEqual([(i.filename, i.file_size, i.CRC) for i in z.infolist()], [("zeros.bin", size, crc)])
