"""The install (cmake --install, as `make install` runs it) and the Debian
package: the files where they belong, and a self-extractor made, listed and
run with the installed tools alone."""

import os
import re
import shutil
import subprocess
import tempfile
import unittest

import sfxfile
from fixtures import (BUILDER, HERE, TempDirTest, build, real_stubs, run, run_ok, stub_file,
                      synthetic_stub, tree_listing)

BUILD_DIR = os.environ.get("SORVEX_BUILD_DIR", os.path.join(HERE, "../../build/native"))
CMAKE = os.environ.get("SORVEX_CMAKE", "cmake")
INSTALLED = ["usr/bin/sorvex-build", "usr/bin/sorvex-run", "usr/share/sorvex/sorvex-stub-x86.exe",
             "usr/share/sorvex/sorvex-stub-x64.exe", "usr/share/man/man1/sorvex-build.1",
             "usr/share/man/man1/sorvex-run.1"]


def windows_path(host_path):
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


def options_of(help_text):
    return sorted(set(re.findall(r"(?<![\w-])(--[a-z][a-z0-9-]*)", help_text)))


class Installed(TempDirTest):

    def install(self):
        """Installs the build tree into a scratch DESTDIR with prefix /usr."""
        root = self.path("destdir")
        run_ok([CMAKE, "--install", BUILD_DIR, "--prefix", "/usr"], env=dict(os.environ, DESTDIR=root))
        return root

    def test_files_and_a_self_extractor_made_with_them_alone(self):
        real_stubs()  # the install takes both: fails here when one is not built
        root = self.install()
        for name in INSTALLED:
            self.assertTrue(os.path.isfile(os.path.join(root, name)), name)
        builder = os.path.join(root, "usr/bin/sorvex-build")
        runner = os.path.join(root, "usr/bin/sorvex-run")
        # The installed builder finds its stubs itself: x86 by default.
        exe = self.path("setup.exe")
        run_ok([builder, "--auto", "--folder", windows_path(self.path("out")), self.tree, "-o", exe])
        with open(exe, "rb") as f:
            self.assertFalse(sfxfile.Pe(f.read()).plus)
        listing = run_ok([builder, "--list", exe]).stdout
        self.assertIn(": x86 stub", listing)
        self.assertIn("Read-back: the file is sound", listing)
        r = run([runner, exe])
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(tree_listing(self.path("out")), tree_listing(self.tree))
        # --arch x64 takes the other installed stub.
        exe64 = self.path("setup64.exe")
        run_ok([builder, "--arch", "x64", self.tree, "-o", exe64])
        with open(exe64, "rb") as f:
            self.assertTrue(sfxfile.Pe(f.read()).plus)
        self.assertIn(": x64 stub", run_ok([builder, "--list", exe64]).stdout)

    def test_stub_option_overrides_the_installed_stubs(self):
        real_stubs()
        root = self.install()
        builder = os.path.join(root, "usr/bin/sorvex-build")
        synthetic = stub_file("installed-override.exe", synthetic_stub())
        exe, reference = self.path("over.exe"), self.path("reference.exe")
        run_ok([builder, self.tree, "-o", exe, "--stub", synthetic])
        self.assertEqual(build(self.tree, reference, stub=synthetic).returncode, 0)
        with open(exe, "rb") as a, open(reference, "rb") as b:
            self.assertEqual(a.read(), b.read())
        # Without the stub of a kind, the builder says where it looked.
        os.remove(os.path.join(root, "usr/share/sorvex/sorvex-stub-x64.exe"))
        r = run([builder, "--arch", "x64", self.tree, "-o", self.path("none.exe")])
        self.assertEqual(r.returncode, 1)
        self.assertIn("no x64 stub found (looked for %s" % os.path.join(root, "usr/bin/../share/sorvex"),
                      r.stderr)
        self.assertFalse(os.path.exists(self.path("none.exe")))

    def test_man_pages_name_every_option(self):
        for tool, page in (("sorvex-build", "builder/command/sorvex-build.1"), ("sorvex-run", "tools/run/sorvex-run.1")):
            with self.subTest(tool):
                binary = BUILDER if tool == "sorvex-build" else os.environ.get(
                    "SORVEX_RUN", os.path.join(BUILD_DIR, "sorvex-run"))
                help_text = run_ok([binary, "--help"]).stdout
                with open(os.path.join(HERE, "../..", page)) as f:
                    man = f.read().replace("\\-", "-")
                missing = [o for o in options_of(help_text) if o not in man]
                self.assertEqual(missing, [])
                self.assertGreater(len(options_of(help_text)), 5)

    def test_every_option_of_help_is_taken(self):
        # What --help lists, the option table knows (with or without a value).
        for tool in (BUILDER, os.environ.get("SORVEX_RUN", os.path.join(BUILD_DIR, "sorvex-run"))):
            options = options_of(run_ok([tool, "--help"]).stdout)
            for option in options:
                with self.subTest(tool=os.path.basename(tool), option=option):
                    r = run([tool, option])
                    self.assertNotIn("unknown option", r.stderr)

    def test_debian_package(self):
        real_stubs()
        for tool in ("cpack", "dpkg-deb"):  # installed by make setup
            self.assertTrue(shutil.which(tool), "%s is not installed (make setup)" % tool)
        out = self.path("package")
        run_ok(["cpack", "-G", "DEB", "-B", out, "--config", os.path.join(BUILD_DIR, "CPackConfig.cmake")])
        debs = [n for n in os.listdir(out) if n.endswith(".deb")]
        self.assertEqual(len(debs), 1, os.listdir(out))
        deb = os.path.join(out, debs[0])
        depends = run_ok(["dpkg-deb", "-f", deb, "Depends"]).stdout
        for library in ("libc6", "libstdc++6", "zlib1g", "libdeflate0", "libssl3"):  # libssl3: libcrypto, for --encrypt
            self.assertIn(library, depends)
        contents = run_ok(["dpkg-deb", "-c", deb]).stdout
        for name in INSTALLED:
            self.assertIn("./" + name, contents)


if __name__ == "__main__":
    unittest.main()
