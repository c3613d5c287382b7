"""AES entries (method 99, extra field 0x9901, AE-1 and AE-2): archives that
7z encrypts with 128- and 256-bit keys, stored and deflated, and the
builder's own --encrypt, extracted by sorvex-run with the password given;
the verifier refusing a wrong password; a changed byte of data or of the
authentication code reported and never counted; archives mixing AES,
traditional and unencrypted entries."""
import os
import re
import shutil
import struct
import subprocess

from e2e_support import SORVEX_BUILD, SORVEX_RUN, E2ETest, sample_tree, windows_path

PASSWORD = "Tr0ub4dor&3"
WRONG_PASSWORD = "Incorrect password specified"
BAD_CODE = "ZIP damaged: file %s: the authentication code does not match."


def local_entries(data):
    """[(name, offset of the data, compressed size, method, extra)] of the
    local headers, in file order."""
    out = []
    at = data.find(b"PK\x03\x04")
    while at >= 0:
        method, = struct.unpack_from("<H", data, at + 8)
        size, = struct.unpack_from("<I", data, at + 18)
        name_length, extra_length = struct.unpack_from("<HH", data, at + 26)
        name = data[at + 30:at + 30 + name_length].decode()
        extra = data[at + 30 + name_length:at + 30 + name_length + extra_length]
        start = at + 30 + name_length + extra_length
        out.append((name, start, size, method, extra))
        at = data.find(b"PK\x03\x04", start + size)
    return out


def aes_field(extra):
    """(version, strength, method) of the 0x9901 field, or None."""
    at = 0
    while at + 4 <= len(extra):
        ident, size = struct.unpack_from("<HH", extra, at)
        if ident == 0x9901 and size == 7:
            version, vendor, strength, method = struct.unpack_from("<H2sBH", extra, at + 4)
            return version, strength, method
        at += 4 + size
    return None


class AesEntries(E2ETest):

    def setUp(self):
        super().setUp()
        self.source = self.path("source")
        self.files = sample_tree(self.source)
        self.password_file = self.path("secret.txt")
        with open(self.password_file, "w") as f:
            f.write(PASSWORD + "\nsecond line, not the password\n")

    def zip_7z(self, name, strength, level):
        archive = self.path(name)
        subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", "-p" + PASSWORD, "-mem=AES%d" % strength,
                        "-mx=%d" % level, archive, "."], cwd=self.source, check=True)
        return archive

    def sealed(self, *options):
        """A self-extractor of the sample tree encrypted by the builder."""
        return self.make_sfx(self.source, "--encrypt", "aes256", "--password-file", self.password_file, *options)

    def run_into(self, exe, password=PASSWORD, **kwargs):
        out = self.path("out")
        shutil.rmtree(out, ignore_errors=True)
        return self.run_sfx(exe, windows_path(out), password=password, **kwargs), out

    def assertSameFiles(self, out):
        for rel, data in self.files.items():
            with open(os.path.join(out, rel), "rb") as f:
                self.assertEqual(f.read(), data, rel)

    # ---- extraction --------------------------------------------------------------

    def test_7z_aes_archives_extract_identically(self):
        files = len(self.files)
        for strength in (128, 256):
            for level, method in ((0, 0), (5, 8)):
                with self.subTest(strength=strength, level=level):
                    archive = self.zip_7z("aes%d-%d.zip" % (strength, level), strength, level)
                    with open(archive, "rb") as f:
                        fields = {aes_field(e[4]) for e in local_entries(f.read()) if e[3] == 99}
                    # 7z writes AE-1 for small text files and AE-2 where the CRC
                    # would tell about the content; the strength is as asked.
                    self.assertTrue(fields)
                    self.assertEqual({f[1] for f in fields}, {strength // 64 - 1})
                    exe = self.make_sfx(archive)
                    run, out = self.run_into(exe)
                    self.assertCompleted(run, files)
                    self.assertSameTree(out, self.unzip_7z(archive))

    def unzip_7z(self, archive):
        reference = self.path("reference")
        shutil.rmtree(reference, ignore_errors=True)
        subprocess.run(["7z", "x", "-bd", "-bso0", "-p" + PASSWORD, "-o" + reference, archive], check=True)
        return reference

    def test_bsdtar_aes_archive_extracts_identically(self):
        archive = self.path("bsdtar.zip")
        subprocess.run(["bsdtar", "--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", PASSWORD,
                        "-cf", archive, *sorted(os.listdir(self.source))], cwd=self.source, check=True)
        run, out = self.run_into(self.make_sfx(archive))
        self.assertCompleted(run, len(self.files))
        self.assertSameTree(out, self.unzip_7z(archive))

    def test_builder_encrypts_every_file_entry_in_ae2_form(self):
        exe = self.sealed()
        with open(exe, "rb") as f:
            entries = local_entries(f.read())
        for name, start, size, method, extra in entries:
            if name.endswith("/"):
                self.assertEqual(method, 0, name)
                continue
            self.assertEqual(method, 99, name)
            version, strength, real = aes_field(extra)
            self.assertEqual((version, strength), (2, 3), name)
            self.assertIn(real, (0, 8), name)
        # 7z tests it with the password, and refuses a wrong one.
        ok = subprocess.run(["7z", "t", "-tzip", "-p" + PASSWORD, exe], capture_output=True, text=True)
        self.assertEqual(ok.returncode, 0, ok.stdout)
        self.assertIn("Everything is Ok", ok.stdout)
        bad = subprocess.run(["7z", "t", "-tzip", "-pnot-it", exe], capture_output=True, text=True)
        self.assertNotEqual(bad.returncode, 0)
        run, out = self.run_into(exe)
        self.assertCompleted(run, len(self.files))
        self.assertSameFiles(out)
        # Salts are fresh for every build.
        again = self.make_sfx(self.source, "--encrypt", "aes256", "--password-file", self.password_file,
                              name="again.exe")
        with open(exe, "rb") as a, open(again, "rb") as b:
            self.assertNotEqual(a.read(), b.read())

    def test_builder_sets_the_prompt_and_lists_the_encryption(self):
        exe = self.sealed()
        listing = subprocess.run([SORVEX_BUILD, "--list", exe], capture_output=True, text=True).stdout
        self.assertRegex(listing, r"flags: .*PASSWORD")
        self.assertRegex(listing, r"\n +70000  .* bin/data\.bin  \[AES-256, AE-2\]\n")
        self.assertIn("encryption: %d AES-256, AE-2, " % len(self.files), listing)
        help_text = subprocess.run([SORVEX_BUILD, "--help"], capture_output=True, text=True).stdout
        self.assertIn("not reproducible", help_text)

    def test_the_password_never_comes_from_the_command_line(self):
        proc = subprocess.run([SORVEX_BUILD, "--encrypt", "aes256", self.source, "-o", self.path("x.exe")],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 2)
        self.assertIn("--password-file", proc.stderr)
        empty = self.path("empty.txt")
        open(empty, "w").close()
        proc = subprocess.run([SORVEX_BUILD, "--encrypt", "aes256", "--password-file", empty, self.source,
                               "-o", self.path("x.exe")], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("empty", proc.stderr)
        self.assertFalse(os.path.exists(self.path("x.exe")))

    def test_a_password_beyond_ascii_is_taken_in_utf8(self):
        # bsdtar and the builder key AES entries with the password's UTF-8
        # bytes (7z refuses such a password for ZIP); the dialog gives the
        # ANSI code page's (1252 here).
        password = "pässwörd"
        with open(self.path("utf8.txt"), "w", encoding="utf-8") as f:
            f.write(password + "\n")
        archive = self.path("accents.zip")
        subprocess.run(["bsdtar", "--format", "zip", "--options", "zip:encryption=aes256", "--passphrase", password,
                        "-cf", archive, *sorted(os.listdir(self.source))], cwd=self.source, check=True)
        typed = self.path("typed.txt")
        with open(typed, "wb") as f:
            f.write(password.encode("cp1252") + b"\n")
        for exe in (self.make_sfx(archive, name="bsdtar.exe"),
                    self.make_sfx(self.source, "--encrypt", "aes256", "--password-file", self.path("utf8.txt"))):
            with self.subTest(exe=os.path.basename(exe)):
                out = self.path("out-" + os.path.basename(exe))
                proc = subprocess.run([SORVEX_RUN, "--code-page", "1252", "--password-file", typed, "--folder",
                                       windows_path(out), exe], capture_output=True, text=True, timeout=300)
                self.assertEqual(proc.returncode, 0, proc.stderr)
                self.assertSameFiles(out)

    def test_wrong_password_is_refused_by_the_verifier(self):
        for exe in (self.sealed(), self.make_sfx(self.zip_7z("a.zip", 128, 5), name="7z.exe")):
            with self.subTest(exe=os.path.basename(exe)):
                run, out = self.run_into(exe, password="guess")
                self.assertNotEqual(run.code, 0)
                self.assertEqual(run.texts[-1], WRONG_PASSWORD)
                self.assertNotIn("unzipped successfully", run.stdout)

    # ---- damage ----------------------------------------------------------------------

    def test_a_changed_byte_of_data_or_code_is_reported_and_not_counted(self):
        exe = self.sealed()
        with open(exe, "rb") as f:
            image = f.read()
        name, start, size, method, extra = next(e for e in local_entries(image) if e[0] == "bin/data.bin")
        salt_and_verifier = 18
        middle = start + salt_and_verifier + (size - salt_and_verifier - 10) // 2
        for what, at in (("data", middle), ("code", start + size - 3)):
            with self.subTest(what):
                damaged = bytearray(image)
                damaged[at] ^= 0x20
                target = self.path("damaged-%s.exe" % what)
                with open(target, "wb") as f:
                    f.write(damaged)
                # The stub's own CRC covers only the stub: the archive's bytes
                # are the entries' checks to find.
                run, out = self.run_into(target)
                self.assertNotEqual(run.code, 0, run.stderr)
                path = os.path.join(out, "bin", "data.bin")
                shown = [t for t in run.texts if t.startswith("ZIP damaged")]
                self.assertEqual(len(shown), 1, run.texts)
                self.assertTrue(shown[0].startswith(BAD_CODE.split("%s")[0]), shown)
                self.assertIn("data.bin: the authentication code does not match", shown[0])
                self.assertNotIn("unzipped successfully", run.stdout)

    # ---- mixed archives -----------------------------------------------------------------

    def test_aes_traditional_and_plain_entries_in_one_archive(self):
        archive = self.path("mixed.zip")
        subprocess.run(["7z", "a", "-tzip", "-bd", "-bso0", "-p" + PASSWORD, "-mem=AES256", archive, "bin"],
                       cwd=self.source, check=True)
        subprocess.run(["zip", "-q", "-P", PASSWORD, archive, "readme.txt"], cwd=self.source, check=True)
        subprocess.run(["zip", "-q", "-r", archive, "a", "empty.txt"], cwd=self.source, check=True)
        proc = subprocess.run([SORVEX_BUILD, archive, "-o", self.path("mixed.exe")], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        # The traditional entry draws the warning, with the option to use.
        warning = [l for l in proc.stderr.splitlines() if "traditional ZIP encryption" in l]
        self.assertEqual(len(warning), 1, proc.stderr)
        self.assertIn("weak", warning[0])
        self.assertIn("--encrypt aes256", warning[0])
        listing = subprocess.run([SORVEX_BUILD, "--list", self.path("mixed.exe")], capture_output=True,
                                 text=True).stdout
        self.assertRegex(listing, r"readme\.txt  \[traditional \(weak\)\]")
        self.assertRegex(listing, r"bin/data\.bin  \[AES-256, AE-[12]\]")
        run, out = self.run_into(self.path("mixed.exe"))
        self.assertCompleted(run, 6)
        reference = self.unzip_7z(archive)
        self.assertSameTree(out, reference)

    def test_method_99_without_a_usable_field_is_refused_by_the_builder(self):
        archive = self.zip_7z("a.zip", 256, 5)
        with open(archive, "rb") as f:
            data = bytearray(f.read())
        # Strength 4 in every 0x9901 field, local and central.
        at = data.find(b"\x01\x99\x07\x00")
        while at >= 0:
            data[at + 8] = 4
            at = data.find(b"\x01\x99\x07\x00", at + 1)
        with open(archive, "wb") as f:
            f.write(data)
        proc = subprocess.run([SORVEX_BUILD, archive, "-o", self.path("x.exe")], capture_output=True, text=True)
        self.assertEqual(proc.returncode, 1)
        self.assertIn("method 99 without an AES extra field (0x9901)", proc.stderr)
