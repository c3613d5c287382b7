"""Helpers of the native end-to-end tests.

Archives are made at test time by tools that others wrote (Info-ZIP zip, 7z,
Python's zipfile), turned into self-extractors by sorvex-build, and run by
sorvex-run, which performs the real start-up and extraction code natively.
What comes out is compared with what Info-ZIP unzip extracts from the same
archive, file times included.
"""
import os
import shutil
import subprocess
import tempfile
import unittest
import zipfile

BUILD_DIR = os.environ.get("SORVEX_BUILD_DIR", os.path.join(
    os.path.dirname(__file__), "..", "..", "build", "native"))
SORVEX_BUILD = os.path.join(BUILD_DIR, "sorvex-build")
SORVEX_RUN = os.path.join(BUILD_DIR, "sorvex-run")

# An even number of seconds: DOS times have a 2-second step, so the time a
# writer stores and the one a reader restores agree exactly.
FIXED_TIME = 1700000000


def windows_path(host_path):
    """The path under which the native layer sees a host path (drive Z: is /)."""
    return "Z:" + os.path.abspath(host_path).replace("/", "\\")


def fails_every_password_check(archive, password):
    """Whether password fails the one-byte check of every traditionally
    encrypted entry of archive, as Python's zipfile makes it."""
    with zipfile.ZipFile(archive) as z:
        for info in z.infolist():
            if info.flag_bits & 1:
                try:
                    z.open(info, pwd=password.encode()).close()
                    return False
                except RuntimeError:
                    pass
    return True


class Box:
    def __init__(self, line):
        _, self.title, self.buttons, self.answer, text = line.split(" | ", 4)
        self.text = text.replace("\\n", "\n")

    def __repr__(self):
        return "Box(%r, %s -> %s)" % (self.text, self.buttons, self.answer)


class Run:
    """What one sorvex-run call did."""

    def __init__(self, proc):
        self.code = proc.returncode
        self.stdout = proc.stdout
        self.stderr = proc.stderr
        self.boxes = [Box(l) for l in proc.stderr.splitlines() if l.startswith("box | ")]

    @property
    def texts(self):
        return [b.text for b in self.boxes]


def tree(root):
    """{relative path: ("dir", None, None) or ("file", bytes, mtime)} below root."""
    out = {}
    for folder, dirs, files in os.walk(root):
        for d in dirs:
            rel = os.path.relpath(os.path.join(folder, d), root)
            out[rel + "/"] = ("dir", None, None)
        for f in files:
            path = os.path.join(folder, f)
            with open(path, "rb") as fh:
                data = fh.read()
            out[os.path.relpath(path, root)] = ("file", data, int(os.stat(path).st_mtime))
    return out


def set_times(root, when=FIXED_TIME):
    for folder, dirs, files in os.walk(root):
        for name in files + dirs:
            os.utime(os.path.join(folder, name), (when, when))


class E2ETest(unittest.TestCase):
    """A fresh work folder per test."""

    def setUp(self):
        self.work = tempfile.mkdtemp(prefix="sorvex-e2e-")
        self.addCleanup(shutil.rmtree, self.work, ignore_errors=True)

    def path(self, *parts):
        return os.path.join(self.work, *parts)

    def make_sfx(self, archive, *options, name="setup.exe"):
        exe = self.path(name)
        proc = subprocess.run([SORVEX_BUILD, *options, archive, "-o", exe],
                              capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return exe

    def run_sfx(self, exe, folder=None, *, answers=None, password=None, overwrite=False,
                tail=(), env=None, cwd=None, code_page=None, utf8_process=False, ui_language=None):
        cmd = [SORVEX_RUN]
        if ui_language is not None:
            cmd += ["--ui-language", "0x%04x" % ui_language]
        if code_page is not None:
            cmd += ["--code-page", str(code_page)]
        if utf8_process:
            cmd += ["--utf8-process"]
        if folder is not None:
            cmd += ["--folder", folder]
        if answers:
            cmd += ["--answer", ",".join(answers)]
        if password is not None:
            # Through a file, as a user should pass a secret: not on the command line.
            secret = os.path.join(self.work, "password.txt")
            with open(secret, "w") as f:
                f.write(password + "\n")
            cmd += ["--password-file", secret]
        if overwrite:
            cmd += ["--overwrite"]
        cmd += [exe, *tail]
        # Boxes show names in the ANSI code page, which need not be UTF-8.
        proc = subprocess.run(cmd, capture_output=True, text=True, errors="backslashreplace",
                              env=env, cwd=cwd or self.work, timeout=300)
        # The native build is sanitized: a leak or a memory error fails the test.
        self.assertNotIn("Sanitizer", proc.stderr)
        return Run(proc)

    def extract(self, archive, *options, **kwargs):
        """Self-extractor from archive, run into a fresh folder: (run, folder)."""
        exe = self.make_sfx(archive, *options)
        out = self.path("out")
        shutil.rmtree(out, ignore_errors=True)
        return self.run_sfx(exe, windows_path(out), **kwargs), out

    def unzip(self, archive, password=None):
        out = self.path("reference")
        shutil.rmtree(out, ignore_errors=True)
        cmd = ["unzip", "-q", "-o"] + (["-P", password] if password else []) + [archive, "-d", out]
        proc = subprocess.run(cmd, capture_output=True, text=True)
        self.assertEqual(proc.returncode, 0, proc.stderr)
        return out

    def assertSameTree(self, ours, reference):
        mine, theirs = tree(ours), tree(reference)
        self.assertEqual(sorted(mine), sorted(theirs))
        for path, (kind, data, mtime) in theirs.items():
            self.assertEqual(mine[path][0], kind, path)
            if kind == "file":
                self.assertEqual(mine[path][1], data, path)
                self.assertEqual(mine[path][2], mtime, path)

    def assertCompleted(self, run, files, code=0):
        """The run completed; code 6 when it kept existing files."""
        self.assertEqual(run.code, code, run.stderr)
        self.assertEqual(run.stdout.strip(), "%d file(s) unzipped successfully" % files)


def sample_tree(root):
    """A small tree: text and binary files, an empty file, an empty folder, a
    deep path, a 200-byte name, a file of exactly one block and one byte more."""
    files = {
        "readme.txt": b"Sorvex sample\n" * 50,
        "bin/data.bin": bytes((i * 131 + 7) % 256 for i in range(70000)),
        "bin/block.bin": b"\xAA" * 2048,
        "bin/block1.bin": b"\x55" * 2049,
        "empty.txt": b"",
        "a/b/c/d/deep.txt": b"deep",
        ("n" * 95) + "/" + ("m" * 104): b"a 200-byte name",
    }
    for rel, data in files.items():
        path = os.path.join(root, rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as fh:
            fh.write(data)
    os.makedirs(os.path.join(root, "empty-folder"))
    set_times(root)
    return files


def write_zipfile(path, entries, compression=zipfile.ZIP_DEFLATED):
    """entries: (name, bytes) pairs written with Python's zipfile as they are,
    names unchecked; a name ending in '/' is a folder entry."""
    with zipfile.ZipFile(path, "w", compression) as z:
        for name, data in entries:
            info = zipfile.ZipInfo(name, date_time=(2023, 11, 14, 22, 13, 20))
            info.compress_type = zipfile.ZIP_STORED if name.endswith("/") else compression
            z.writestr(info, data)
    return path


def rename_entry(path, old, new):
    """Writes the name new (bytes, as long as old) over the entry name old in
    its local and central headers, found by their signatures and name fields:
    for names that writers and the builder will not take as they are."""
    assert len(old) == len(new)
    with open(path, "rb") as f:
        data = bytearray(f.read())
    done = 0
    # (signature, offset of the name length, offset of the name)
    for signature, length_at, name_at in ((b"PK\x03\x04", 26, 30), (b"PK\x01\x02", 28, 46)):
        at = data.find(signature)
        while at >= 0:
            if int.from_bytes(data[at + length_at:at + length_at + 2], "little") == len(old) and \
                    data[at + name_at:at + name_at + len(old)] == old:
                data[at + name_at:at + name_at + len(old)] = new
                done += 1
            at = data.find(signature, at + 1)
    assert done == 2, "the name in one local and one central header"
    with open(path, "wb") as f:
        f.write(data)
    return path
