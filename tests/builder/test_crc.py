"""The stub CRC covers exactly what the stub checks, and the PE checksum
stays true in every mode (also when the CRC covers the checksum field)."""

import os
import struct
import zlib

import sfxfile
from fixtures import TempDirTest, build, real_stubs


class StubCrc(TempDirTest):

    def built(self, *options, stub=None):
        exe = self.path("c.exe")
        r = build(self.tree, exe, "--message", "covered text", *options, stub=stub)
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

    def test_every_covered_byte_counts(self):
        # Flip each byte of the file up to archiveStart and recompute the CRC
        # over the region the stub reads (stubCrc field as zero): every byte
        # from the region start counts; with --crc-from-sections the PE
        # headers before the section table do not (248 bytes from the PE
        # header in a 32-bit stub, 264 in a 64-bit one). The archive is not
        # covered.
        for arch, stub, options in self.modes([], ["--crc-from-sections"]):
            with self.subTest(arch=arch, options=options):
                data = self.built(*options, stub=stub)
                cfg = sfxfile.read_config(data)
                stored, start, end = cfg["stubCrc"], sfxfile.crc_start(data, cfg["flags"]), cfg["archiveStart"]
                field = range(cfg["offset"] + 8, cfg["offset"] + 12)
                region = bytearray(data[:end])
                region[field.start:field.stop] = b"\0\0\0\0"
                self.assertEqual(zlib.crc32(bytes(region[start:])), stored)
                if options:
                    self.assertEqual(start - sfxfile.Pe(data).pe, {"x86": 248, "x64": 264}[arch])
                unchanged = []
                for i in range(end):
                    if i in field:
                        continue  # the stub zeroes these bytes before it computes
                    region[i] ^= 0x5A
                    if zlib.crc32(bytes(region[start:])) == stored:
                        unchanged.append(i)
                    region[i] ^= 0x5A
                self.assertEqual(unchanged, list(range(start)))
                for outside in (end, end + 1, len(data) - 1):
                    copy = bytearray(data)
                    copy[outside] ^= 0xFF
                    self.assertEqual(sfxfile.stub_crc(copy), stored)

    def test_the_header_text_is_covered(self):
        data = self.built()
        cfg = sfxfile.read_config(data)
        at = bytes(data).find(b"covered text", cfg["headerTextOffset"])
        self.assertTrue(cfg["headerTextOffset"] <= at < cfg["archiveStart"])
        data[at] ^= 0x20
        self.assertNotEqual(sfxfile.stub_crc(data), cfg["stubCrc"])

    def test_changing_the_stored_crc_alone(self):
        # The field counts as zero: the computed CRC stays, the comparison fails.
        data = self.built()
        cfg = sfxfile.read_config(data)
        sfxfile.set_config(data, "stubCrc", cfg["stubCrc"] ^ 1)
        self.assertEqual(sfxfile.stub_crc(data), cfg["stubCrc"])
        self.assertNotEqual(sfxfile.read_config(data)["stubCrc"], sfxfile.stub_crc(data))

    def test_pe_header_fields_outside_the_sections_crc(self):
        # With --crc-from-sections tools may change the checksum and the image
        # size; from offset 0 they may not.
        for arch, stub, options in self.modes([], ["--crc-from-sections"]):
            survives = bool(options)
            with self.subTest(arch=arch, options=options):
                data = self.built(*options, stub=stub)
                pe = sfxfile.Pe(data)
                stored = sfxfile.read_config(data)["stubCrc"]
                for field in (pe.checksum_offset, pe.image_size_offset):
                    copy = bytearray(data)
                    struct.pack_into("<I", copy, field, struct.unpack_from("<I", copy, field)[0] ^ 0x1000)
                    self.assertEqual(sfxfile.stub_crc(copy) == stored, survives)
                copy = bytearray(data)  # the section table is covered either way
                copy[pe.sections[0]["header"]] ^= 1
                self.assertNotEqual(sfxfile.stub_crc(copy), stored)

    def test_patcher_recomputes_the_crc(self):
        # The Wine tests' patcher changes one field and keeps the CRC true.
        exe = self.path("p.exe")
        with open(exe, "wb") as f:
            f.write(self.built())
        self.assertEqual(sfxfile.main(["sfxfile", exe, "flags=0x10"]), 0)
        with open(exe, "rb") as f:
            data = f.read()
        self.assertEqual(sfxfile.read_config(data)["flags"], 0x10)
        self.assertEqual(sfxfile.read_config(data)["stubCrc"], sfxfile.stub_crc(data))
        os.remove(exe)


if __name__ == "__main__":
    import unittest
    unittest.main()
