"""Long paths and long names natively, to Windows' own limits: a deep tree,
a 1,000-byte name from Python's zipfile, a self-extractor in a deep folder,
a -silent folder of 300 bytes in UTF-8, --temp --run over a deep tree, and
the 255-unit component at its edge. The Linux file system holds a component
of 255 bytes at most, so the deep names here are built of several."""
import os
import subprocess
import unittest
import zipfile

from e2e_support import E2ETest, SORVEX_BUILD, tree, windows_path

JA = "\u3042"  # one UTF-16 unit, three bytes of UTF-8


def write_tree(root, files):
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def deep_tree():
    """A path of more than 400 characters, with a component of 80 Japanese
    characters, as node_modules trees and Japanese folders make them."""
    deep = "/".join(["node_modules", JA * 80, "b" * 120, "c" * 120, "d" * 60, "index.js"])
    assert len(deep) > 400, len(deep)
    return {deep: b"deep\n" * 10, "top.txt": b"top\n"}


class LongPathsTest(E2ETest):
    def build(self, source, *options, name="setup.exe"):
        exe = self.path(name)
        proc = subprocess.run([SORVEX_BUILD, "--quiet", *options, source, "-o", exe], capture_output=True, text=True)
        return proc, exe

    def test_deep_tree_is_built_and_extracted_exactly(self):
        source = self.path("source")
        write_tree(source, deep_tree())
        proc, exe = self.build(source)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        names = zipfile.ZipFile(exe).namelist()
        self.assertIn(max(deep_tree(), key=len), names)
        out = self.path("out")
        run = self.run_sfx(exe, windows_path(out), utf8_process=True)
        self.assertCompleted(run, 2)
        self.assertEqual({k: v[1] for k, v in tree(out).items() if v[0] == "file"}, deep_tree())

    def test_thousand_byte_name_from_zipfile(self):
        long_name = "/".join(["a" * 249, "b" * 249, "c" * 249, "d" * 246 + ".txt"])
        self.assertEqual(len(long_name), 1000)
        archive = self.path("input.zip")
        with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
            z.writestr(long_name, b"one thousand\n" * 20)
            z.writestr("short.txt", b"short\n")
        proc, exe = self.build(archive)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        for utf8 in (False, True):
            with self.subTest(utf8_process=utf8):
                out = self.path("out-%d" % utf8)
                run = self.run_sfx(exe, windows_path(out), utf8_process=utf8)
                self.assertCompleted(run, 2)
                with open(os.path.join(out, long_name), "rb") as f:
                    self.assertEqual(f.read(), b"one thousand\n" * 20)

    def test_self_extractor_inside_a_deep_folder(self):
        # 200 characters below the work folder, 540 bytes of them in UTF-8:
        # the program's own path, once held to 261 bytes, is taken whole.
        folder = self.path(JA * 85, JA * 85, "f" * 28)
        self.assertEqual(len(os.path.relpath(folder, self.work)), 200)
        source = self.path("source")
        write_tree(source, {"a.txt": b"a\n"})
        os.makedirs(folder)
        proc, exe = self.build(source, name=os.path.join(folder, "setup.exe"))
        self.assertEqual(proc.returncode, 0, proc.stderr)
        out = self.path("out")
        run = self.run_sfx(exe, windows_path(out), utf8_process=True)
        self.assertCompleted(run, 1)
        self.assertEqual(os.listdir(out), ["a.txt"])

    def test_silent_folder_of_300_bytes_is_taken_whole(self):
        source = self.path("source")
        write_tree(source, {"a.txt": b"a\n", "sub/b.txt": b"b\n"})
        proc, exe = self.build(source)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        parent = self.path("parent")
        os.makedirs(parent)
        # 100 Japanese characters, 301 bytes in UTF-8 (in two parts: a Linux
        # name holds 255 bytes).
        target = os.path.join(parent, JA * 50, JA * 50)
        run = self.run_sfx(exe, tail=["-silent", windows_path(target)], utf8_process=True)
        self.assertEqual(run.code, 0, run.stderr)
        # There and nowhere else: the folder whole, not a cut one beside it.
        self.assertEqual(sorted(tree(parent)), [JA * 50 + "/", JA * 50 + "/" + JA * 50 + "/",
                                                JA * 50 + "/" + JA * 50 + "/a.txt", JA * 50 + "/" + JA * 50 + "/sub/",
                                                JA * 50 + "/" + JA * 50 + "/sub/b.txt"])
        self.assertEqual(sorted(tree(target)), ["a.txt", "sub/", "sub/b.txt"])

    def test_temp_run_over_a_deep_tree_is_removed_whole(self):
        files = deep_tree()
        files["setup.exe"] = b"MZ"
        source = self.path("source")
        write_tree(source, files)
        proc, exe = self.build(source, "--temp", "--run", "setup.exe", "--silent")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        temp = self.path("tmp")
        os.makedirs(temp)
        run = self.run_sfx(exe, env=dict(os.environ, TMPDIR=temp), utf8_process=True)
        self.assertEqual(run.code, 0, run.stderr)
        self.assertEqual(len([l for l in run.stderr.splitlines() if l.startswith("run | ")]), 1)
        self.assertEqual(os.listdir(temp), [])

    def test_run_in_a_deep_folder_without_short_form_is_refused(self):
        # CreateProcess takes a current folder of fewer than 260 characters;
        # natively no volume keeps short names, so a deeper folder is refused
        # before anything is extracted (exit code 3), and a shorter one runs.
        source = self.path("source")
        write_tree(source, {"setup.exe": b"MZ", "a.txt": b"a\n"})
        proc, exe = self.build(source, "--run", "setup.exe", "--silent")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        # The folder of 258 characters runs; one of 259 (and the backslash
        # CreateProcess adds) does not.
        base = windows_path(self.work)
        deep = self.path("d" * (258 - len(base) - 1))
        for folder, refused in ((deep, False), (deep + "x", True)):
            with self.subTest(refused=refused):
                run = self.run_sfx(exe, tail=["-silent", windows_path(folder)])
                started = [l for l in run.stderr.splitlines() if l.startswith("run | ")]
                if refused:
                    self.assertEqual(run.code, 3, run.stderr)
                    self.assertEqual(started, [])
                    self.assertFalse(os.path.exists(os.path.join(folder, "a.txt")))
                else:
                    self.assertEqual(run.code, 0, run.stderr)
                    self.assertEqual(len(started), 1)
                    self.assertTrue(os.path.exists(os.path.join(folder, "a.txt")))

    def test_component_of_255_units_taken_and_256_refused(self):
        for units, taken in ((255, True), (256, False)):
            with self.subTest(units=units):
                # Japanese: 255 units are 765 bytes, more than Linux holds in
                # one name, so the builder reads them from a ZIP file.
                name = "dir/" + JA * (units - 4) + ".txt"
                archive = self.path("input-%d.zip" % units)
                with zipfile.ZipFile(archive, "w") as z:
                    z.writestr("first.txt", b"1")
                    z.writestr(name, b"x")
                proc, exe = self.build(archive, name="setup-%d.exe" % units)
                if taken:
                    self.assertEqual(proc.returncode, 0, proc.stderr)
                else:
                    self.assertNotEqual(proc.returncode, 0)
                    self.assertIn("has a part longer than the 255 UTF-16 units that Windows takes for one name",
                                  proc.stderr)

        # 255 units extracted: ASCII, which a Linux name holds.
        name = "dir/" + "n" * 251 + ".txt"
        archive = self.path("ascii.zip")
        with zipfile.ZipFile(archive, "w") as z:
            z.writestr(name, b"x")
        proc, exe = self.build(archive, name="ascii.exe")
        self.assertEqual(proc.returncode, 0, proc.stderr)
        out = self.path("out-ascii")
        run = self.run_sfx(exe, windows_path(out))
        self.assertCompleted(run, 1)
        self.assertEqual(sorted(tree(out)), ["dir/", name])


if __name__ == "__main__":
    unittest.main()
