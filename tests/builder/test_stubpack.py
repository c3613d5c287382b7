"""The packer of the stub's code (tools/stubpack): what it refuses. A link in
which the code that runs first reaches into the deflated section would start
code that is not there yet; the packer must stop the build instead."""

import os
import re
import subprocess
import sys
import unittest

from fixtures import REAL_STUB, REAL_STUB64, TempDirTest

HERE = os.path.dirname(os.path.abspath(__file__))
STUBPACK = os.path.join(HERE, "..", "..", "tools", "stubpack", "stubpack.py")
OBJDUMP = {"win32": "i686-w64-mingw32-objdump", "win64": "x86_64-w64-mingw32-objdump"}


class Refusals(TempDirTest):

    def flavours(self):
        found = []
        for stub in (REAL_STUB, REAL_STUB64):
            folder = os.path.dirname(stub)
            linked = os.path.join(folder, "sorvex-stub.linked.exe")
            if os.path.exists(linked):
                found.append((os.path.basename(folder), linked, os.path.join(folder, "sorvex-stub.map")))
        if not found:
            self.skipTest("no stub has been built")
        return found

    def pack(self, flavour, linked, link_map):
        return subprocess.run([sys.executable, STUBPACK, "--objdump", OBJDUMP[flavour], "--map", link_map,
                               linked, self.path("out.exe")], capture_output=True, text=True)

    def test_the_real_link_packs(self):
        for flavour, linked, link_map in self.flavours():
            with self.subTest(flavour=flavour):
                result = self.pack(flavour, linked, link_map)
                self.assertEqual(result.returncode, 0, result.stderr)

    def test_a_loader_that_enters_other_code_is_refused(self):
        # The map moved SfxEntry elsewhere: the entry point's call to the real
        # one is then a call into code that is still deflated.
        for flavour, linked, link_map in self.flavours():
            with self.subTest(flavour=flavour):
                with open(link_map) as f:
                    text = f.read()
                moved = re.sub(r"^(\s+)0x([0-9a-f]+)(\s+SfxEntry\s*)$",
                               lambda m: "%s0x%0*x%s" % (m.group(1), len(m.group(2)), int(m.group(2), 16) + 16,
                                                         m.group(3)),
                               text, flags=re.M)
                self.assertNotEqual(moved, text)
                with open(self.path("moved.map"), "w") as f:
                    f.write(moved)
                result = self.pack(flavour, linked, self.path("moved.map"))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("reaches into .ztext", result.stderr)
                self.assertFalse(os.path.exists(self.path("out.exe")))

    def test_a_map_without_the_entry_is_refused(self):
        for flavour, linked, link_map in self.flavours():
            with self.subTest(flavour=flavour):
                with open(self.path("empty.map"), "w") as f:
                    f.write("no symbols\n")
                result = self.pack(flavour, linked, self.path("empty.map"))
                self.assertNotEqual(result.returncode, 0)
                self.assertIn("SfxEntry not found", result.stderr)


if __name__ == "__main__":
    unittest.main()
