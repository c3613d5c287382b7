"""The stub's manifest, version details and icon, as --elevate,
--version-info and --icon set them in the self-extractor: read back with
pefile from files built on both real stubs, checked against the icon files
(written here, and the stub's own, which windres compiled) byte for byte, and against the stub for everything nobody asked to change.
The file stays a sound self-extractor (unzip, 7z, its own start-up checks,
--list, --crc-from-sections, --sign, a spanned set)."""

import os
import struct
import subprocess
import unittest

import resource_fixtures as rf
import sfxfile
from fixtures import (BUILDER, REAL_STUB, TempDirTest, build, real_stubs, run, run_ok, stub_file,
                      synthetic_stub)
from test_inputs import SfxChecks
from test_list import check_lines

RUNNER = os.path.join(os.path.dirname(BUILDER), "sorvex-run")
ENGLISH_US = 0x0409


def align(value, alignment):
    return (value + alignment - 1) // alignment * alignment


def read(path):
    with open(path, "rb") as f:
        return f.read()


def list_lines(exe):
    r = run([BUILDER, "--list", exe])
    return r, r.stdout.splitlines()


# Images of every kind the stub may carry: 4- and 8-bit DIBs with colour
# tables, a 32-bit DIB, a 256x256 PNG.
HAND_MADE = [(16, 4, rf.dib_image(16, 4)), (32, 8, rf.dib_image(32, 8)), (48, 32, rf.dib_image(48, 32)),
             (256, 32, rf.png_image(256))]
HAND_MADE_LISTED = "16x16 4bpp, 32x32 8bpp, 48x48 32bpp, 256x256 32bpp (PNG)"

VERSION_OPTIONS = {
    "FileDescription": "Installer für das Beispiel",
    "ProductName": "Example Suite",
    "CompanyName": "Example Ltd.",
    "LegalCopyright": "© 2024 Example Ltd.",
    "FileVersion": "2.1.0.7",
    "ProductVersion": "3.5",
    "OriginalFilename": "setup.exe",
    "Comments": "Built by the tests",
}


def version_args(strings):
    args = []
    for key, value in strings.items():
        args += ["--version-info", "%s=%s" % (key, value)]
    return args


class ResourceChecks(SfxChecks):
    """What every self-extractor with changed resources must show."""

    def check_layout(self, stub, data):
        """.rsrc where the stub had it, sized for its new tree, _sorvex_
        after it, the image and initialised data sizes to match, and the
        stub's bytes before .rsrc unchanged but for the header fields."""
        before, after = sfxfile.Pe(stub), sfxfile.Pe(data)
        old_rsrc, rsrc, sfx = before.sections[-1], after.sections[-2], after.sections[-1]
        self.assertEqual([s["name"] for s in after.sections], [s["name"] for s in before.sections] + [b"_sorvex_"])
        self.assertEqual(rsrc["name"], b".rsrc\0\0\0")
        self.assertEqual(after.sections[:-2], before.sections[:-1])
        self.assertEqual((rsrc["va"], rsrc["roff"]), (old_rsrc["va"], old_rsrc["roff"]))
        self.assertEqual(rsrc["rsize"], align(rsrc["vsize"], before.file_alignment))
        self.assertEqual(sfx["va"], align(rsrc["va"] + rsrc["vsize"], before.section_alignment))
        # _sorvex_ on the first page boundary after .rsrc, zeros between.
        self.assertEqual(sfx["roff"], align(rsrc["roff"] + rsrc["rsize"], max(before.file_alignment, 4096)))
        self.assertEqual(data[rsrc["roff"] + rsrc["rsize"]:sfx["roff"]], b"\0" * (sfx["roff"] - rsrc["roff"] - rsrc["rsize"]))
        self.assertEqual(after.image_size, align(sfx["va"] + sfx["vsize"], before.section_alignment))
        self.assertEqual(after.initialized_data,
                         before.initialized_data - old_rsrc["rsize"] + rsrc["rsize"] + sfx["rsize"])
        directory = after.opt + (112 if after.plus else 96) + 8 * 2
        self.assertEqual(struct.unpack_from("<II", data, directory), (rsrc["va"], rsrc["vsize"]))

        cfg = sfxfile.read_config(data)["offset"]
        allowed = set()
        for start, length in ((before.pe + 6, 2), (before.initialized_data_offset, 4), (before.image_size_offset, 4),
                              (before.checksum_offset, 4), (old_rsrc["header"] + 8, 4), (old_rsrc["header"] + 16, 4),
                              (directory + 4, 4), (old_rsrc["header"] + 40, 40), (cfg + 8, 24), (cfg + 36, 4), (cfg + 42, 2),
                              (cfg + 44, 10), (cfg + 54, 4)):
            allowed.update(range(start, start + length))
        changed = {i for i in range(old_rsrc["roff"]) if stub[i] != data[i]}
        self.assertEqual(changed - allowed, set())

    def check_tree(self, pe, tree, data):
        """pefile reads the tree without a complaint; every resource is in
        US English, as the stub's are, and lies in .rsrc, 8-byte aligned; the
        PE checksum is right (by sfxfile: pefile's
        own sum runs over its rewrite of the file, which garbles a version
        string with a surrogate pair)."""
        self.assertEqual(pe.get_warnings(), [])
        rsrc = pe.sections[-2]
        for kind in tree.values():
            for languages in kind.values():
                for language in languages:
                    self.assertEqual(language, ENGLISH_US)
        for t in pe.DIRECTORY_ENTRY_RESOURCE.entries:
            for n in t.directory.entries:
                for lang in n.directory.entries:
                    d = lang.data.struct
                    self.assertEqual(d.OffsetToData % 8, 0)
                    self.assertGreaterEqual(d.OffsetToData, rsrc.VirtualAddress)
                    self.assertLessEqual(d.OffsetToData + d.Size, rsrc.VirtualAddress + rsrc.Misc_VirtualSize)
        self.assertEqual(pe.OPTIONAL_HEADER.CheckSum, sfxfile.pe_checksum(data))

    def check_icon(self, tree, ico):
        """Icon group 1 lists the file's images with IDs 1..n in order, and
        RT_ICON holds exactly those images, byte for byte."""
        images = rf.ico_images(ico)
        group = tree[rf.RT_GROUP_ICON][1][ENGLISH_US][1]
        self.assertEqual(list(tree[rf.RT_GROUP_ICON]), [1])
        expected = struct.pack("<HHH", 0, 1, len(images))
        for i, (entry, _) in enumerate(images):
            expected += entry + struct.pack("<H", i + 1)
        self.assertEqual(group, expected)
        self.assertEqual(sorted(tree[rf.RT_ICON]), list(range(1, len(images) + 1)))
        for i, (_, body) in enumerate(images):
            self.assertEqual(tree[rf.RT_ICON][i + 1], {ENGLISH_US: (0, body)})


class ResourceOptions(TempDirTest, ResourceChecks):

    def setUp(self):
        super().setUp()
        self.ico = self.path("hand-made.ico")
        with open(self.ico, "wb") as f:
            f.write(rf.ico_file(HAND_MADE))

    def built(self, *options, stub=None, name="r.exe"):
        exe = self.path(name)
        r = build(self.tree, exe, *options, stub=stub)
        self.assertEqual(r.returncode, 0, r.stderr)
        return exe

    def test_all_three_on_both_stubs(self):
        for arch, stub_path in real_stubs().items():
            with self.subTest(arch=arch):
                stub = read(stub_path)
                stub_tree, stub_pe = rf.resources(stub)
                exe = self.built("--elevate", "--icon", self.ico, *version_args(VERSION_OPTIONS), stub=stub_path,
                                 name=arch + ".exe")
                data = read(exe)
                self.check_sfx(exe, self.tree)
                self.check_layout(stub, data)
                tree, pe = rf.resources(exe)
                self.check_tree(pe, tree, data)
                self.assertEqual(sorted(tree), sorted(stub_tree))

                # The manifest: the one level changed, nothing else.
                old = rf.manifest_text(stub_tree)
                self.assertEqual(old.count('level="asInvoker"'), 1)
                self.assertEqual(rf.manifest_text(tree), old.replace('level="asInvoker"', 'level="requireAdministrator"'))
                # The elevated stub takes its early libraries from the system
                # folder too.
                self.assertEqual(rf.manifest_text(tree).count('loadFrom="%SystemRoot%\\system32\\"'), 2)
                # The elevated stub runs in the UTF-8 process code page too.
                self.assertIn('<activeCodePage xmlns="http://schemas.microsoft.com/SMI/2019/WindowsSettings">UTF-8'
                              '</activeCodePage>', rf.manifest_text(tree))
                # And is aware of long paths.
                self.assertIn('<longPathAware xmlns="http://schemas.microsoft.com/SMI/2016/WindowsSettings">true'
                              '</longPathAware>', rf.manifest_text(tree))

                # The strings: the stub's, with the ones given, new keys at the end.
                expected = dict(rf.version_strings(stub_pe))
                for key, value in VERSION_OPTIONS.items():
                    expected[key.encode()] = value.encode()
                strings = rf.version_strings(pe)
                self.assertEqual(strings, expected)
                self.assertEqual(list(strings), list(expected))
                self.assertEqual(list(strings)[-1], b"Comments")
                fixed, old_fixed = pe.VS_FIXEDFILEINFO[0], stub_pe.VS_FIXEDFILEINFO[0]
                self.assertEqual((fixed.FileVersionMS, fixed.FileVersionLS), (0x00020001, 0x00000007))
                self.assertEqual((fixed.ProductVersionMS, fixed.ProductVersionLS), (0x00030005, 0))
                for field in ("Signature", "StrucVersion", "FileFlagsMask", "FileFlags", "FileOS", "FileType",
                              "FileSubtype", "FileDateMS", "FileDateLS"):
                    self.assertEqual(getattr(fixed, field), getattr(old_fixed, field), field)
                self.assertEqual(pe.FileInfo[0][1].Var[0].entry, {b"Translation": "0x0409 0x04b0"})

                self.check_icon(tree, read(self.ico))

                # --list shows all of it and passes.
                r, lines = list_lines(exe)
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertIn("level:    requireAdministrator", lines)
                self.assertIn("version:  file 2.1.0.7, product 3.5.0.0", lines)
                for key, value in strings.items():
                    self.assertIn('  %-17s "%s"' % (key.decode() + ":", value.decode()), lines)
                self.assertIn("icon:     " + HAND_MADE_LISTED, lines)
                self.assertIn("Read-back: the file is sound", lines)

                # Its own start-up checks pass, and it extracts.
                r = run([RUNNER, exe, "-auto", self.path("out-" + arch)])
                self.assertEqual(r.returncode, 0, r.stderr)
                self.assertIn("file(s) unzipped successfully", r.stdout + r.stderr)

    def test_each_option_changes_its_resource_alone(self):
        cases = [  # options, the resource types they change
            (["--elevate"], {rf.RT_MANIFEST}),
            (["--version-info", "ProductName=Only this"], {rf.RT_VERSION}),
            (["--icon", None], {rf.RT_ICON, rf.RT_GROUP_ICON}),
        ]
        for arch, stub_path in real_stubs().items():
            stub_tree = rf.resources(stub_path)[0]
            for options, changed in cases:
                with self.subTest(arch=arch, options=options):
                    options = [self.ico if o is None else o for o in options]
                    exe = self.built(*options, stub=stub_path)
                    tree, pe = rf.resources(exe)
                    self.check_tree(pe, tree, read(exe))
                    differ = {t for t in set(tree) | set(stub_tree) if tree.get(t) != stub_tree.get(t)}
                    self.assertEqual(differ, changed)

    def test_resources_keep_the_stubs_language(self):
        # A stub whose resources are all German (0x0407): what the options
        # put in is German too, and nothing stays in another language.
        stub = read(real_stubs()["x86"])
        german = {t: {n: {0x0407: list(langs.values())[0]} for n, langs in names.items()}
                  for t, names in rf.resources(stub)[0].items()}
        stub_path = stub_file("german.exe", rf.with_resources(stub, german))
        exe = self.built("--elevate", "--icon", self.ico, "--version-info", "ProductName=Beispiel", stub=stub_path)
        tree = rf.resources(exe)[0]
        self.assertEqual(sorted(tree), sorted(german))
        for t, names in tree.items():
            for n, languages in names.items():
                self.assertEqual(list(languages), [0x0407], (t, n))
        self.assertEqual(len(tree[rf.RT_ICON]), len(HAND_MADE))

    def test_listing_of_the_stubs_defaults(self):
        for arch, stub_path in real_stubs().items():
            with self.subTest(arch=arch):
                stub_tree, stub_pe = rf.resources(stub_path)
                r, lines = list_lines(self.built(stub=stub_path))
                self.assertEqual(r.returncode, 0, r.stdout)
                self.assertIn("level:    asInvoker", lines)
                fixed = stub_pe.VS_FIXEDFILEINFO[0]
                self.assertIn("version:  file %d.%d.%d.%d, product %d.%d.%d.%d" % (
                    fixed.FileVersionMS >> 16, fixed.FileVersionMS & 0xFFFF, fixed.FileVersionLS >> 16,
                    fixed.FileVersionLS & 0xFFFF, fixed.ProductVersionMS >> 16, fixed.ProductVersionMS & 0xFFFF,
                    fixed.ProductVersionLS >> 16, fixed.ProductVersionLS & 0xFFFF), lines)
                self.assertIn('  ProductName:      "Sorvex Self-Extractor"', lines)
                icon = [line for line in lines if line.startswith("icon:     ")]
                self.assertEqual(len(icon), 1)
                self.assertEqual(len(icon[0].split(", ")), len(stub_tree[rf.RT_ICON]))

    def test_listing_without_resources(self):
        r, lines = list_lines(self.built(stub=stub_file("synthetic.exe", synthetic_stub())))
        self.assertEqual(r.returncode, 0, r.stdout)
        for line in ("level:    no manifest", "version:  none", "icon:     none"):
            self.assertIn(line, lines)

    def test_version_numbers(self):
        stub_fixed = rf.resources(REAL_STUB)[1].VS_FIXEDFILEINFO[0]
        stub_file_version = (stub_fixed.FileVersionMS, stub_fixed.FileVersionLS)
        cases = [  # value, the fixed version it gives (None: the stub's stays)
            ("2.1", (0x00020001, 0)),
            ("2.1.0.7", (0x00020001, 0x00000007)),
            ("7", (0x00070000, 0)),
            ("65535.0.1.65535", (0xFFFF0000, 0x0001FFFF)),
            ("0.0.0.0", (0, 0)),
            ("3.0 beta", None),
            ("1.2.3.4.5", None),
            ("65536.1", None),
            ("1..2", None),
            ("v2", None),
            ("", None),
        ]
        real_stubs()
        for value, fixed in cases:
            with self.subTest(value=value):
                exe = self.built("--version-info", "FileVersion=" + value, "--version-info", "ProductVersion=" + value,
                                 stub=REAL_STUB)
                pe = rf.resources(exe)[1]
                strings = rf.version_strings(pe)
                self.assertEqual((strings[b"FileVersion"], strings[b"ProductVersion"]), (value.encode(),) * 2)
                got = pe.VS_FIXEDFILEINFO[0]
                expected = fixed or stub_file_version
                self.assertEqual((got.FileVersionMS, got.FileVersionLS), expected)
                expected = fixed or (stub_fixed.ProductVersionMS, stub_fixed.ProductVersionLS)
                self.assertEqual((got.ProductVersionMS, got.ProductVersionLS), expected)

    def test_longest_and_wide_values(self):
        cases = {  # key: value
            "Comments": "x" * 255,  # the longest taken
            "LegalTrademarks": "Zeichen: äöü € 漢字 😀",  # a character outside the BMP is two units
            "InternalName": "a",
            "LegalCopyright": "",
        }
        exe = self.built(*version_args(cases), stub=real_stubs()["x64"])
        tree, pe = rf.resources(exe)
        self.check_tree(pe, tree, read(exe))
        for key, value in cases.items():
            self.assertEqual(rf.version_string_raw(pe, read(exe), key), value)

    def test_the_stubs_own_icon_comes_out_as_windres_put_it_in(self):
        # windres made the stub's icon resources from this very file: the
        # builder, given it, writes the same group and images.
        ico = os.path.join(os.path.dirname(os.path.abspath(__file__)), "../../src/resources/sorvex.ico")
        for arch, stub_path in real_stubs().items():
            with self.subTest(arch=arch):
                stub_tree = rf.resources(stub_path)[0]
                exe = self.built("--icon", ico, stub=stub_path)
                tree, pe = rf.resources(exe)
                self.check_tree(pe, tree, read(exe))
                self.check_icon(tree, read(ico))
                for kind in (rf.RT_GROUP_ICON, rf.RT_ICON):
                    self.assertEqual(tree[kind], stub_tree[kind])

    def test_crc_from_sections_and_signing(self):
        cert, key = self.path("cert.pem"), self.path("key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                        "-subj", "/CN=Sorvex test signer", "-days", "2"], check=True, capture_output=True)
        options = ["--elevate", "--icon", self.ico] + version_args({"ProductName": "Signed", "FileVersion": "4.2"})
        for arch, stub_path in real_stubs().items():
            for extra in (["--crc-from-sections"], ["--sign", cert, "--key", key]):
                with self.subTest(arch=arch, options=extra[0]):
                    exe = self.built(*options, *extra, stub=stub_path)
                    data = read(exe)
                    cfg = sfxfile.read_config(data)
                    self.assertTrue(cfg["flags"] & sfxfile.SFX_CRC_FROM_SECTIONS)
                    self.assertEqual(cfg["stubCrc"], sfxfile.stub_crc(data))
                    if extra[0] == "--sign":
                        r = run(["osslsigncode", "verify", "-CAfile", cert, "-in", exe])
                        self.assertEqual(r.returncode, 0, r.stdout + r.stderr)
                    tree, pe = rf.resources(exe)
                    self.assertIn('level="requireAdministrator"', rf.manifest_text(tree))
                    self.check_icon(tree, read(self.ico))
                    self.assertEqual(rf.version_strings(pe)[b"ProductName"], b"Signed")
                    # The start-up checks and the read-back pass, the
                    # signature after the last section included.
                    r, lines = list_lines(exe)
                    self.assertEqual(set(check_lines(r.stdout).values()), {"passes"}, r.stdout)
                    self.assertIn("level:    requireAdministrator", lines)
                    self.assertIn("Read-back: the file is sound", lines)
                    self.assertEqual(r.returncode, 0, r.stdout)
                    # Each case unzips into a folder of its own: files kept
                    # from an earlier case would end the run with 6.
                    r = run([RUNNER, exe, "-auto", self.path("out-%s%s" % (arch, extra[0]))])
                    self.assertEqual(r.returncode, 0, r.stderr)

    def test_spanned_set(self):
        ico = self.path("small.ico")
        with open(ico, "wb") as f:
            f.write(rf.ico_file(HAND_MADE[:2]))
        options = ["--elevate", "--icon", ico, "--version-info", "ProductName=Spanned"]
        # Disks just large enough for the program and 2 KiB of the archive.
        program = sfxfile.read_config(read(self.built(*options, stub=real_stubs()["x86"])))["archiveStart"]
        os.makedirs(self.path("set"))
        out = self.path("set/SETUP.EXE")
        r = build(self.tree, out, "--span", str(align(program + 2048, 512)), "--exe-volumes", *options,
                  stub=real_stubs()["x86"])
        self.assertEqual(r.returncode, 0, r.stderr)
        first = self.path("set/disk1/SETUP.EXE")
        self.assertTrue(os.path.exists(self.path("set/disk2/SETUP.EXE")))
        data = read(first)
        self.assertEqual(len(data) % 512, 0)
        tree, pe = rf.resources(first)
        self.check_tree(pe, tree, data)
        self.assertIn('level="requireAdministrator"', rf.manifest_text(tree))
        self.check_icon(tree, read(ico))
        self.assertEqual(rf.version_strings(pe)[b"ProductName"], b"Spanned")


class ResourceRefusals(TempDirTest):

    def assertRefused(self, result, exe, status, message):
        self.assertEqual(result.returncode, status, result.stdout + result.stderr)
        self.assertIn(message, result.stderr)
        self.assertFalse(os.path.exists(exe), "output left behind")
        self.assertEqual([n for n in os.listdir(self.dir) if n.startswith(os.path.basename(exe))], [],
                         "temporary file left behind")

    def test_bad_icons(self):
        good = rf.dib_image(16, 32)
        entry = lambda size, length, offset: rf.icon_entry(size, 32, length, offset)  # noqa: E731
        one = lambda e, body=good: struct.pack("<HHH", 0, 1, 1) + e + body  # noqa: E731
        cases = [  # name, file bytes, message
            ("empty", b"", "not an icon file"),
            ("reserved word", struct.pack("<HHH", 1, 1, 1) + entry(16, len(good), 22) + good, "not an icon file"),
            ("cursor", struct.pack("<HHH", 0, 2, 1) + entry(16, len(good), 22) + good, "a cursor file, not an icon"),
            ("bitmap", b"BM" + good, "not an icon file"),
            ("no images", struct.pack("<HHH", 0, 1, 0), "holds no images"),
            ("directory cut short", struct.pack("<HHH", 0, 1, 3) + entry(16, len(good), 54), "runs past the end"),
            ("image past the end", one(entry(16, len(good) + 1, 22)), "lies outside the file"),
            ("offset past the end", one(entry(16, 8, 0xFFFFFFF8)), "lies outside the file"),
            ("image over the directory", one(entry(16, len(good), 6)), "overlaps the icon directory"),
            ("empty image", one(entry(16, 0, 22)), "is empty"),
            ("neither DIB nor PNG", one(entry(16, 64, 22), bytes(range(64))), "neither a PNG image nor a DIB"),
            ("DIB cut short", one(entry(16, len(good) - 4, 22)), "cut short"),
            ("PNG without IHDR", one(entry(16, 40, 22), b"\x89PNG\r\n\x1a\n" + bytes(32)), "without its IHDR"),
            ("size disagrees", one(entry(32, len(good), 22)), "the directory says 32x32, the image is 16x16"),
            ("65 images", rf.ico_file([(16, 32, good)] * 65), "holds 65 images; at most 64"),
            ("over 1 MiB", rf.ico_file([(16, 32, good)]) + bytes(1 << 20), "at most 1048576"),
        ]
        exe = self.path("never.exe")
        stub = real_stubs()["x86"]
        for name, body, message in cases:
            with self.subTest(name):
                ico = self.path("bad.ico")
                with open(ico, "wb") as f:
                    f.write(body)
                self.assertRefused(build(self.tree, exe, "--icon", ico, stub=stub), exe, 1, message)
        self.assertRefused(build(self.tree, exe, "--icon", self.path("missing.ico"), stub=stub), exe, 1,
                           "cannot open")
        self.assertRefused(build(self.tree, exe, "--icon=", stub=stub), exe, 2, "--icon needs a FILE.ico")

    def test_bad_version_info(self):
        cases = [  # arguments, message
            (["FileDescription"], "has no '='"),
            (["=Example"], "the key before '=' is empty"),
            (["Colour=red"], 'unknown key "Colour"'),
            (["fileversion=1.0"], 'unknown key "fileversion"'),
            ([b"FileDescription=caf\xe9"], "not valid UTF-8 (at byte 4)"),
            ([b"FileDescription=\xed\xa0\x80"], "not valid UTF-8"),  # an encoded surrogate
            ([b"FileDescription=\xc0\xaf"], "not valid UTF-8"),  # an overlong '/'
            (["Comments=" + "x" * 256], "256 characters long; at most 255"),
            (["Comments=" + "😀" * 128], "256 characters long; at most 255"),  # 128 pairs of UTF-16 units
            (["Comments=two\nlines"], "holds a control character"),
            (["ProductName=a", "ProductName=b"], "--version-info ProductName is given twice"),
        ]
        exe = self.path("never.exe")
        for arguments, message in cases:
            with self.subTest(arguments=arguments):
                args = [os.fsencode(a) if isinstance(a, str) else a for a in arguments]
                command = [os.fsencode(BUILDER), os.fsencode(self.tree), b"-o", os.fsencode(exe),
                           b"--stub", os.fsencode(real_stubs()["x86"])]
                for a in args:
                    command += [b"--version-info", a]
                r = subprocess.run(command, capture_output=True)
                r.stdout, r.stderr = r.stdout.decode("utf-8", "replace"), r.stderr.decode("utf-8", "replace")
                self.assertRefused(r, exe, 2, message)

    def test_stubs_without_what_an_option_changes(self):
        stub = read(real_stubs()["x86"])
        tree = rf.resources(stub)[0]
        manifest = tree[rf.RT_MANIFEST][1][ENGLISH_US]
        level = 'level="asInvoker"'

        def variant(name, change):
            changed = {t: {n: dict(langs) for n, langs in names.items()} for t, names in tree.items()}
            change(changed)
            return stub_file(name, rf.with_resources(stub, changed))

        def manifest_with(text):
            return lambda t: t[rf.RT_MANIFEST][1].update({ENGLISH_US: (manifest[0], text)})

        no_manifest = variant("no-manifest.exe", lambda t: t.pop(rf.RT_MANIFEST))
        two_levels = variant("two-levels.exe", manifest_with(manifest[1].replace(
            b"</requestedPrivileges>", b"<requestedExecutionLevel " + level.encode() + b"/></requestedPrivileges>")))
        elevated = variant("elevated.exe", manifest_with(manifest[1].replace(
            level.encode(), b'level="requireAdministrator"')))
        no_level = variant("no-level.exe", manifest_with(manifest[1].replace(level.encode() + b" ", b"")))
        no_version = variant("no-version.exe", lambda t: t.pop(rf.RT_VERSION))
        extra_section = stub_file("extra-section.exe", rf.with_section_after_resources(stub))
        no_resources = stub_file("synthetic.exe", synthetic_stub())
        trailing_data = stub_file("trailing-data.exe", stub + bytes(512))
        cases = [  # stub, options, message
            (no_manifest, ["--elevate"], "cannot --elevate: the stub has no manifest"),
            (two_levels, ["--elevate"], "has 2 requestedExecutionLevel elements, not one"),
            (elevated, ["--elevate"], 'asks for level "requireAdministrator", not "asInvoker"'),
            (no_level, ["--elevate"], "names no level in its requestedExecutionLevel"),
            (no_version, ["--version-info", "ProductName=x"], "the stub has no version resource"),
            (extra_section, ["--elevate"], "its resource section is not its last section"),
            (no_resources, ["--icon", "ICON"], "the stub has no resources (no .rsrc section)"),
            (no_resources, ["--elevate"], "the stub has no resources (no .rsrc section)"),
            (trailing_data, ["--elevate"], "the file goes on after its resource section"),
        ]
        ico = self.path("good.ico")
        with open(ico, "wb") as f:
            f.write(rf.ico_file(HAND_MADE))
        exe = self.path("never.exe")
        for stub_path, options, message in cases:
            with self.subTest(stub=os.path.basename(stub_path), options=options):
                options = [ico if o == "ICON" else o for o in options]
                self.assertRefused(build(self.tree, exe, *options, stub=stub_path), exe, 1, message)
        # Each variant is otherwise a stub the builder takes: the refusal is
        # the option's.
        for stub_path in (no_manifest, two_levels, elevated, no_level, no_version, extra_section, trailing_data):
            with self.subTest(variant=os.path.basename(stub_path)):
                icon = [] if stub_path in (extra_section, trailing_data) else ["--icon", ico]
                r = build(self.tree, exe, *icon, stub=stub_path)
                self.assertEqual(r.returncode, 0, r.stderr)
                os.unlink(exe)


if __name__ == "__main__":
    unittest.main()
