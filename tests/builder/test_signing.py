"""Signed self-extractors: sorvex-build --sign signs with osslsigncode (a
test certificate made here with openssl); the signature verifies, the file
still passes its own start-up checks and unzips, and a changed signed byte
makes the verification fail."""

import os
import shutil
import subprocess

import sfxfile
from fixtures import BUILDER, TempDirTest, build, run

RUNNER = os.path.join(os.path.dirname(BUILDER), "sorvex-run")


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
