"""Signed self-extractors: sorvex-build --sign signs with osslsigncode (a
test certificate made here with openssl); the signature verifies, the file
still passes its own start-up checks and unzips, and a changed signed byte
makes the verification fail."""

import os
import re
import shutil
import subprocess

import sfxfile
from fixtures import BUILDER, TempDirTest, build, build_args, run

RUNNER = os.path.join(os.path.dirname(BUILDER), "sorvex-run")

# strace -y lines: a rename (its two names) and a successful sync (the path
# of its descriptor, and whether that file had been unlinked).
RENAME = re.compile(r'rename(?:at2?)?\((?:AT_FDCWD[^,]*, )?"([^"]+)", (?:AT_FDCWD[^,]*, )?"([^"]+)"')
SYNC = re.compile(r'f(?:data)?sync\(\d+<([^>]+)>(\(deleted\))?\)\s*= 0')


def renames_and_syncs(log):
    """The renames and syncs of an strace log, in order: ("rename", old,
    new) or ("sync", path, deleted)."""
    events = []
    with open(log) as f:
        for line in f:
            if m := RENAME.search(line):
                events.append(("rename", m.group(1), m.group(2)))
            elif m := SYNC.search(line):
                events.append(("sync", m.group(1), bool(m.group(2))))
    return events


class Signing(TempDirTest):

    def setUp(self):
        super().setUp()
        for tool in ("osslsigncode", "openssl"):  # installed by make setup: missing, the tests fail
            self.assertTrue(shutil.which(tool), "%s is not installed (make setup)" % tool)
        self.cert, self.key = self.path("cert.pem"), self.path("key.pem")
        subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", self.key,
                        "-out", self.cert, "-subj", "/CN=Sorvex test signer", "-days", "2"],
                       check=True, capture_output=True)

    def verify(self, exe):
        return subprocess.run(["osslsigncode", "verify", "-CAfile", self.cert, "-in", exe],
                              capture_output=True, text=True)

    def test_signed_file_verifies_and_unzips(self):
        exe = self.path("signed.exe")
        r = build(self.tree, exe, "--sign", self.cert, "--key", self.key)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("--sign implies --crc-from-sections", r.stderr)
        self.assertEqual(self.verify(exe).returncode, 0, self.verify(exe).stdout)
        with open(exe, "rb") as f:
            data = bytearray(f.read())
        cfg = sfxfile.read_config(data)
        self.assertTrue(cfg["flags"] & sfxfile.SFX_CRC_FROM_SECTIONS)
        self.assertEqual(cfg["stubCrc"], sfxfile.stub_crc(data))
        self.assertTrue(os.access(exe, os.X_OK))
        # The stub's own checks pass and every file comes out.
        out = self.path("out")
        r = run([RUNNER, exe, "-auto", out])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("file(s) unzipped successfully", r.stdout + r.stderr)
        subprocess.run(["diff", "-r", self.tree, out], check=True)
        # --list reads the file back whole, the signature after its last
        # section included.
        r = run([BUILDER, "--list", exe])
        self.assertEqual(r.returncode, 0, r.stdout)
        self.assertIn("Read-back: the file is sound", r.stdout)
        # A signature that does not run to the end of the file is damage.
        with open(self.path("trailing.exe"), "wb") as f:
            f.write(data + b"\0" * 8)
        r = run([BUILDER, "--list", self.path("trailing.exe")])
        self.assertEqual(r.returncode, 1, r.stdout)
        self.assertIn("signature is not the end of the file", r.stdout)
        # A changed byte under the signature: the verification fails.
        data[cfg["archiveStart"] + 40] ^= 0x01
        damaged = self.path("damaged.exe")
        with open(damaged, "wb") as f:
            f.write(data)
        self.assertNotEqual(self.verify(damaged).returncode, 0)

    def test_what_takes_the_name_is_synced_and_so_is_its_folder(self):
        # Traced by strace: the file renamed to the output's name is synced
        # after its last change (signing puts the signed copy in the
        # temporary's place by a rename), not an unlinked earlier file; then
        # the folder that now holds the name.
        self.assertTrue(shutil.which("strace"), "strace is not installed (make setup)")
        for signed in (False, True):
            with self.subTest(signed=signed):
                exe, log = self.path("synced-%d.exe" % signed), self.path("trace-%d.txt" % signed)
                options = ["--sign", self.cert, "--key", self.key] if signed else []
                # LeakSanitizer cannot work under ptrace: the leak check is off.
                r = run(["strace", "-f", "-y", "-o", log, "-e", "trace=fsync,fdatasync,rename,renameat,renameat2"]
                        + build_args(self.tree, exe, *options),
                        env=dict(os.environ, ASAN_OPTIONS="detect_leaks=0"))
                self.assertEqual(r.returncode, 0, r.stderr)
                events = renames_and_syncs(log)
                last = max(i for i, e in enumerate(events) if e[0] == "rename" and e[2] == exe)
                temporary = events[last][1]
                changed = [i for i, e in enumerate(events[:last]) if e[0] == "rename" and e[2] == temporary]
                self.assertEqual(len(changed), 1 if signed else 0, events)
                since = changed[-1] + 1 if changed else 0
                self.assertIn(("sync", temporary, False), events[since:last], events)
                self.assertIn(("sync", os.path.dirname(exe), False), events[last + 1:], events)

    def test_failures_leave_no_output(self):
        exe = self.path("never.exe")
        cases = [
            (["--sign", self.cert], 2, "--sign and --key go together"),
            (["--sign", self.cert, "--key", self.path("missing.pem")], 1, "osslsigncode could not sign"),
        ]
        for options, code, message in cases:
            with self.subTest(options=options):
                r = build(self.tree, exe, *options)
                self.assertEqual(r.returncode, code, r.stderr)
                self.assertIn(message, r.stderr)
                self.assertFalse(os.path.exists(exe))
        # Without osslsigncode on the PATH: said plainly.
        env = dict(os.environ, PATH="/nonexistent")
        r = run([BUILDER, self.tree, "-o", exe, "--sign", self.cert, "--key", self.key], env=env)
        self.assertEqual(r.returncode, 1)
        self.assertIn("osslsigncode was not found", r.stderr)
        self.assertFalse(os.path.exists(exe))


if __name__ == "__main__":
    import unittest
    unittest.main()
