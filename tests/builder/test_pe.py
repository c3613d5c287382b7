"""The added section and the PE headers: the stub's own bytes stay as they
were except for the fields that must change, and the headers describe the
new last section consistently."""

import sfxfile
from fixtures import TempDirTest, build, real_stubs, stub_file, synthetic_stub


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


class AddedSection(TempDirTest):

    def stubs(self):
        stubs = {"synthetic": stub_file("synthetic.exe", synthetic_stub()),
                 "synthetic x64": stub_file("synthetic64.exe", synthetic_stub(arch="x64"))}
        stubs["real"], stubs["real x64"] = real_stubs()["x86"], real_stubs()["x64"]
        return stubs

    def test_only_the_expected_bytes_change(self):
        for label, stub_path in self.stubs().items():
            with self.subTest(stub=label):
                with open(stub_path, "rb") as f:
                    stub = f.read()
                exe = self.path(label.replace(" ", "-") + ".exe")
                r = build(self.tree, exe, "--message", "m", stub=stub_path)
                self.assertEqual(r.returncode, 0, r.stderr)
                with open(exe, "rb") as f:
                    data = f.read()
                before, after = sfxfile.Pe(stub), sfxfile.Pe(data)
                cfg = sfxfile.read_config(data)["offset"]
                slot = before.section_table + 40 * before.section_count
                allowed = set()
                for start, length in ((before.pe + 6, 2), (before.initialized_data_offset, 4),
                                      (before.image_size_offset, 4), (before.checksum_offset, 4), (slot, 40),
                                      (cfg + 8, 24),    # stubCrc .. flags
                                      (cfg + 36, 4),    # languagesOffset
                                      (cfg + 42, 2),    # completeMarker
                                      (cfg + 44, 10),   # reserved: the checksum balance
                                      (cfg + 54, 4)):   # entryPointRva
                    allowed.update(range(start, start + length))
                changed = {i for i in range(len(stub)) if stub[i] != data[i]}
                self.assertEqual(changed - allowed, set())

                self.assertEqual(after.plus, label.endswith("x64"))
                self.assertEqual(after.section_count, before.section_count + 1)
                self.assertEqual(after.sections[:-1], before.sections)
                new = after.sections[-1]
                last = before.sections[-1]
                self.assertEqual(new["name"], b"_sorvex_")
                self.assertEqual(new["characteristics"], 0x40000040)  # initialised data, read
                # On the first page boundary of the file after the stub: a
                # loader then maps the archive rather than reading it whole.
                self.assertEqual(new["roff"], align(len(stub), max(before.file_alignment, 4096)))
                self.assertEqual(data[len(stub):new["roff"]], b"\0" * (new["roff"] - len(stub)))
                self.assertEqual(new["rsize"], align(new["vsize"], before.file_alignment))
                self.assertEqual(new["va"], align(last["va"] + max(last["vsize"], 1), before.section_alignment))
                self.assertEqual(after.image_size, align(new["va"] + new["vsize"], before.section_alignment))
                self.assertEqual(after.initialized_data, before.initialized_data + new["rsize"])
                self.assertEqual(len(data), new["roff"] + new["rsize"])
                self.assertEqual(after.entry_point, before.entry_point)
                self.assertEqual(sfxfile.read_config(data)["entryPointRva"], before.entry_point)


if __name__ == "__main__":
    import unittest
    unittest.main()
