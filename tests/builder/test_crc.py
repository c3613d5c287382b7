"""The stub CRC covers exactly what the stub checks, as the real start-up
code (run natively by sorvex-run) finds, and the PE checksum stays true in
every mode (also when the CRC covers the checksum field)."""

import os
import zlib

import sfxfile
from fixtures import BUILDER, TempDirTest, build, real_stubs, run

RUNNER = os.path.join(os.path.dirname(BUILDER), "sorvex-run")
HEADER_CORRUPT = "Sorvex Self-Extractor header corrupt.  Possible cause:  bad disk or file transfer error"
INFO = "shown once start-up has checked the file"


class StubCrc(TempDirTest):

    def built(self, *options, stub=None):
        exe = self.path("c.exe")
        r = build(self.tree, exe, "--message", "covered text", "--info", INFO, *options, stub=stub)
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(exe, "rb") as f:
            return bytearray(f.read())

    def modes(self, *modes):
        """Each option list with the stub of each kind."""
        for arch, stub in real_stubs().items():
            for options in modes:
                yield arch, stub, options

    def test_checksum_is_true_in_every_mode(self):
        for arch, stub, options in self.modes([], ["--crc-from-sections"], ["--no-crc"]):
            with self.subTest(arch=arch, options=options):
                data = self.built(*options, stub=stub)
                self.assertEqual(sfxfile.Pe(data).checksum, sfxfile.pe_checksum(data))
                cfg = sfxfile.read_config(data)
                expected = 0 if "--no-crc" in options else sfxfile.stub_crc(data)
                self.assertEqual(cfg["stubCrc"], expected)
                self.assertNotEqual(sfxfile.Pe(data).checksum, 0)

    def start_up(self, data):
        """What the real start-up code (sorvex-run, the stub's start-up over
        the native platform layer) shows first for the file data, run as
        "FILE -info": the header-corrupt box when its stub CRC test fails,
        the info text when start-up gets that far."""
        exe = self.path("started.exe")
        with open(exe, "wb") as f:
            f.write(data)
        r = run([RUNNER, exe, "-info"])
        boxes = [line.split(" | ", 4)[4] for line in r.stderr.splitlines() if line.startswith("box | ")]
        self.assertTrue(boxes, r.stderr)
        self.assertIn(boxes[0], (HEADER_CORRUPT, INFO))
        return boxes[0]

    def test_start_up_checks_exactly_the_covered_bytes(self):
        # The builder's stored CRC is zlib's over the region the stub reads
        # (stubCrc field as zero); start-up then stops at a change to any
        # byte of the region, the stored value included, and at none outside
        # it: with --crc-from-sections the PE headers before the section
        # table (248 bytes from the PE header in a 32-bit stub, 264 in a
        # 64-bit one) are outside, and the archive never is inside.
        for arch, stub, options in self.modes([], ["--crc-from-sections"]):
            with self.subTest(arch=arch, options=options):
                data = self.built(*options, stub=stub)
                self.assertEqual(self.start_up(data), INFO)
                cfg = sfxfile.read_config(data)
                pe = sfxfile.Pe(data)
                stored, start, end = cfg["stubCrc"], sfxfile.crc_start(data, cfg["flags"]), cfg["archiveStart"]
                region = bytearray(data[:end])
                region[cfg["offset"] + 8:cfg["offset"] + 12] = b"\0\0\0\0"
                self.assertEqual(zlib.crc32(bytes(region[start:])), stored)
                self.assertEqual(start, pe.pe + {"x86": 248, "x64": 264}[arch] if options else 0)
                middle = {s["name"].rstrip(b"\0").decode(): s["roff"] + s["rsize"] // 2 for s in pe.sections}
                header_text = bytes(data).find(b"covered text", cfg["headerTextOffset"])
                covered = {
                    "the first byte of the region": start,
                    "the section table": pe.section_table + 1,
                    "the middle of .text": middle[".text"],
                    "the middle of .rsrc": middle[".rsrc"],
                    "the configuration's totalSize": cfg["offset"] + 24,
                    "the header text": header_text,
                    "the last byte before the archive": end - 1,
                }
                covered.update({"byte %d of the stored CRC" % i: cfg["offset"] + 8 + i for i in range(4)})
                outside = {
                    "the first entry's data": end + 40,
                    "the padding after the end record": len(data) - 1,
                }
                pe_fields = {"the PE checksum": pe.checksum_offset, "SizeOfImage": pe.image_size_offset + 1}
                (outside if options else covered).update(pe_fields)
                for offsets, shown in ((covered, HEADER_CORRUPT), (outside, INFO)):
                    for place, offset in offsets.items():
                        changed = bytearray(data)
                        changed[offset] ^= 0x10
                        self.assertEqual(self.start_up(changed), shown, "a change to %s (offset %d)" % (place, offset))

    def test_patcher_keeps_the_crc_true_unless_told_not_to(self):
        # The Wine tests' patcher changes one field and recomputes the CRC,
        # so that start-up sees only that change; with --keep-crc it leaves
        # the CRC as it was, and start-up sees the change.
        for keep, shown in (([], INFO), (["--keep-crc"], HEADER_CORRUPT)):
            with self.subTest(keep=keep):
                exe = self.path("p.exe")
                with open(exe, "wb") as f:
                    f.write(self.built())
                self.assertEqual(sfxfile.main(["sfxfile", exe, "totalSize=12345"] + keep), 0)
                with open(exe, "rb") as f:
                    data = f.read()
                self.assertEqual(sfxfile.read_config(data)["totalSize"], 12345)
                self.assertEqual(self.start_up(data), shown)


if __name__ == "__main__":
    import unittest
    unittest.main()
