"""Both stubs as Windows and antivirus engines see them, read by pefile (an
independent reader): an ordinary image as the linker lays it out, with a
manifest, version details and an icon."""

import os
import re
import unittest
import xml.etree.ElementTree as ET

import pefile

from fixtures import REAL_STUB, REAL_STUB64

HERE = os.path.dirname(os.path.abspath(__file__))

SCN_EXECUTE = 0x20000000
SCN_WRITE = 0x80000000
SCN_CODE = 0x00000020
DYNAMIC_BASE = 0x0040
NX_COMPAT = 0x0100
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}",  # Vista
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}",  # 7
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}",  # 8
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}",  # 8.1
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}",  # 10 and 11
}
# The most bytes the 32-bit stub may take, manifest and version details
# included: the file is copied whole into every self-extractor. A stub's
# size depends on the sources and the compiler, never on the machine, so
# the budget is a test (bench/bench_stub_size.sh shows where the bytes go).
STUB_BUDGET_X86 = 57344
SYSTEM_DLLS = {"kernel32.dll", "user32.dll", "gdi32.dll", "advapi32.dll"}
# Calls that only a program that writes or unpacks its own code needs.
SELF_MODIFYING_CALLS = {b"VirtualProtect", b"VirtualAlloc", b"WriteProcessMemory", b"FlushInstructionCache"}


def project_version():
    with open(os.path.join(HERE, "..", "..", "CMakeLists.txt")) as f:
        return re.search(r"project\(sorvex VERSION (\d+)\.(\d+)\.(\d+)", f.read()).groups()


def resource(pe, type_id, name_id=1):
    """The bytes of resource type_id/name_id (its only language)."""
    for kind in pe.DIRECTORY_ENTRY_RESOURCE.entries:
        if kind.id != type_id:
            continue
        for name in kind.directory.entries:
            if name.id == name_id:
                (language,) = name.directory.entries
                entry = language.data.struct
                return pe.get_data(entry.OffsetToData, entry.Size)
    raise AssertionError("no resource %d/%d" % (type_id, name_id))


def manifest_of(pe):
    """The manifest's elements by local name (namespaces dropped)."""
    root = ET.fromstring(resource(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]))
    elements = {}
    for element in root.iter():
        elements.setdefault(element.tag.split("}")[-1], []).append(element)
    return elements


class StubImage(unittest.TestCase):

    def stubs(self):
        for arch, path in (("x86", REAL_STUB), ("x64", REAL_STUB64)):
            self.assertTrue(os.path.exists(path), "the %s stub is not built: %s" % (arch, path))
            with open(path, "rb") as f:
                data = f.read()
            yield arch, data, pefile.PE(data=data)

    def test_an_ordinary_image(self):
        for arch, data, pe in self.stubs():
            with self.subTest(arch=arch):
                # The DOS header and its stub program are kept.
                self.assertIn(b"This program cannot be run in DOS mode", data[0x40:pe.DOS_HEADER.e_lfanew])
                self.assertEqual(pe.FILE_HEADER.Machine, 0x14C if arch == "x86" else 0x8664)
                # No link time: two builds give the same bytes.
                self.assertEqual(pe.FILE_HEADER.TimeDateStamp, 0)

                names = [s.Name.rstrip(b"\0").decode() for s in pe.sections]
                self.assertEqual(names[-1], ".rsrc", "the builder rewrites the last section")
                executable = [s for s in pe.sections if s.Characteristics & SCN_EXECUTE]
                self.assertEqual([s.Name.rstrip(b"\0") for s in executable], [b".text"])
                for s in pe.sections:
                    name = s.Name.rstrip(b"\0").decode()
                    self.assertFalse(s.Characteristics & SCN_WRITE and s.Characteristics & SCN_EXECUTE,
                                     name + " is writable and executable")
                    # Packed or encrypted bytes come close to 8 bits a byte;
                    # code, tables and texts stay well below.
                    self.assertLess(s.get_entropy(), 7.0, name)
                text = pe.sections[names.index(".text")]
                self.assertTrue(text.Characteristics & SCN_CODE)
                self.assertTrue(text.contains_rva(pe.OPTIONAL_HEADER.AddressOfEntryPoint))

                # Relocatable, in a .reloc section of its own.
                self.assertTrue(pe.OPTIONAL_HEADER.DllCharacteristics & DYNAMIC_BASE)
                self.assertTrue(pe.OPTIONAL_HEADER.DllCharacteristics & NX_COMPAT)
                self.assertFalse(pe.FILE_HEADER.Characteristics & 0x0001, "relocations stripped")
                directory = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_BASERELOC"]]
                self.assertGreater(directory.Size, 0)
                self.assertEqual(pe.get_section_by_rva(directory.VirtualAddress).Name.rstrip(b"\0"), b".reloc")
                self.assertTrue(pe.DIRECTORY_ENTRY_BASERELOC)

                # Only the system's DLLs, and nothing for rewriting code.
                dlls = {i.dll.decode().lower() for i in pe.DIRECTORY_ENTRY_IMPORT}
                self.assertLessEqual(dlls, SYSTEM_DLLS)
                calls = {f.name for i in pe.DIRECTORY_ENTRY_IMPORT for f in i.imports}
                self.assertEqual(calls & SELF_MODIFYING_CALLS, set())

    def test_the_32_bit_stub_keeps_its_budget(self):
        size = os.path.getsize(REAL_STUB)
        self.assertLessEqual(size, STUB_BUDGET_X86, "the x86 stub is %d bytes, %d over its budget of %d"
                             % (size, size - STUB_BUDGET_X86, STUB_BUDGET_X86))

    def test_load_configuration_confines_dependent_loads(self):
        """The load configuration's DependentLoadFlags is 0x800
        (LOAD_LIBRARY_SEARCH_SYSTEM32): what the static imports pull in comes
        from System32, never from the program's folder."""
        for arch, _, pe in self.stubs():
            with self.subTest(arch=arch):
                entry = pe.OPTIONAL_HEADER.DATA_DIRECTORY[pefile.DIRECTORY_ENTRY["IMAGE_DIRECTORY_ENTRY_LOAD_CONFIG"]]
                self.assertGreater(entry.Size, 0, "no load configuration directory")
                config = pe.DIRECTORY_ENTRY_LOAD_CONFIG.struct
                self.assertEqual(config.Size, 0x48 if arch == "x86" else 0x70)
                # Older pefile releases name the field Reserved1.
                flags = getattr(config, "DependentLoadFlags", getattr(config, "Reserved1", None))
                self.assertEqual(flags, 0x800)
                self.assertEqual(config.SecurityCookie, 0)
                self.assertEqual(config.SEHandlerTable if arch == "x86" else 0, 0)
                self.assertTrue(pe.verify_checksum() or pe.OPTIONAL_HEADER.CheckSum == 0)
                # The library search is confined at run time too, and the
                # one library the stub loads itself is named by full path.
                names = {f.name for i in pe.DIRECTORY_ENTRY_IMPORT for f in i.imports}
                self.assertIn(b"GetSystemDirectoryA", names)
                self.assertNotIn(b"SetDefaultDllDirectories", names, "found at run time, for older systems")

    def test_manifest(self):
        for arch, _, pe in self.stubs():
            with self.subTest(arch=arch):
                m = manifest_of(pe)
                (level,) = m["requestedExecutionLevel"]
                self.assertEqual(level.get("level"), "asInvoker")
                self.assertEqual(level.get("uiAccess"), "false")
                self.assertEqual({e.get("Id") for e in m["supportedOS"]}, SUPPORTED_OS)
                (dpi_aware,) = m["dpiAware"]
                self.assertEqual(dpi_aware.text.strip().lower(), "true")
                # UTF-8 as the process code page, in the namespace that
                # Windows 10 1903 and later read it from.
                (code_page,) = m["activeCodePage"]
                self.assertEqual(code_page.tag, "{http://schemas.microsoft.com/SMI/2019/WindowsSettings}activeCodePage")
                self.assertEqual(code_page.text, "UTF-8")
                controls = [e for e in m["assemblyIdentity"] if e.get("name") == "Microsoft.Windows.Common-Controls"]
                self.assertEqual(len(controls), 1)
                self.assertEqual(controls[0].get("version"), "6.0.0.0")
                self.assertEqual(controls[0].get("publicKeyToken"), "6595b64144ccf1df")
                # Libraries that come in before the entry point, pinned to the
                # system folder: a copy beside the program is never taken.
                root = ET.fromstring(resource(pe, pefile.RESOURCE_TYPE["RT_MANIFEST"]))
                pinned = {e.get("name"): e.get("loadFrom") for e in root if e.tag.split("}")[-1] == "file"}
                self.assertEqual(pinned, {"version.dll": "%SystemRoot%\\system32\\",
                                          "imm32.dll": "%SystemRoot%\\system32\\"})

    def test_version_details_name_the_product(self):
        major, minor, patch = (int(v) for v in project_version())
        for arch, _, pe in self.stubs():
            with self.subTest(arch=arch):
                strings = {}
                translations = []
                for info in pe.FileInfo[0]:
                    for table in getattr(info, "StringTable", []):
                        self.assertEqual(table.LangID, b"040904b0")
                        strings.update({k.decode(): v.decode() for k, v in table.entries.items()})
                    for var in getattr(info, "Var", []):
                        translations.append(var.entry)
                self.assertEqual(strings["ProductName"], "Sorvex Self-Extractor")
                self.assertEqual(strings["FileDescription"], "Sorvex Self-Extractor")
                self.assertEqual(strings["FileVersion"], "%d.%d.%d" % (major, minor, patch))
                self.assertEqual(strings["ProductVersion"], "%d.%d.%d" % (major, minor, patch))
                self.assertTrue(strings["CompanyName"] and strings["LegalCopyright"])
                self.assertEqual(strings["OriginalFilename"], "sorvex-stub.exe")
                self.assertEqual(translations, [{b"Translation": "0x0409 0x04b0"}])
                fixed = pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (major << 16 | minor, patch << 16))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (major << 16 | minor, patch << 16))
                self.assertEqual(fixed.FileType, 1)  # an application

    def test_icon_group_names_its_images(self):
        for arch, _, pe in self.stubs():
            with self.subTest(arch=arch):
                group = resource(pe, pefile.RESOURCE_TYPE["RT_GROUP_ICON"])
                reserved, kind, count = (int.from_bytes(group[i:i + 2], "little") for i in (0, 2, 4))
                self.assertEqual((reserved, kind), (0, 1))
                self.assertGreaterEqual(count, 1)
                self.assertEqual(len(group), 6 + 14 * count)
                for i in range(count):
                    entry = group[6 + 14 * i:20 + 14 * i]
                    size, image_id = int.from_bytes(entry[8:12], "little"), int.from_bytes(entry[12:14], "little")
                    self.assertEqual(len(resource(pe, pefile.RESOURCE_TYPE["RT_ICON"], image_id)), size)


if __name__ == "__main__":
    unittest.main()
