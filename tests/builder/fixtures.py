"""Test fixtures: the builder and stub under test, a source tree, archives
written at test time by Info-ZIP zip, 7z and Python's zipfile, and small
synthetic stubs for the PE cases that the real stub does not show."""

import io
import os
import random
import shutil
import struct
import subprocess
import tempfile
import unittest
import zipfile

import sfxfile

HERE = os.path.dirname(os.path.abspath(__file__))
BUILDER = os.environ.get("SORVEX_BUILD", os.path.join(HERE, "../../build/native/sorvex-build"))
REAL_STUB = os.environ.get("SORVEX_STUB", os.path.join(HERE, "../../build/win32/sorvex-stub.exe"))
REAL_STUB64 = os.environ.get("SORVEX_STUB64", os.path.join(HERE, "../../build/win64/sorvex-stub.exe"))


def run(args, **kw):
    return subprocess.run(args, capture_output=True, text=True, **kw)


def build_args(input_path, output, *options, stub=None):
    return [BUILDER, input_path, "-o", output] + list(options) + ["--stub", stub or default_stub()]


def build(input_path, output, *options, stub=None):
    """Runs the builder; returns the CompletedProcess."""
    return run(build_args(input_path, output, *options, stub=stub))


# ---- Stubs -----------------------------------------------------------------------

def synthetic_stub(sections=2, optional_size=None, signed=False, marker=True, slot_bytes=b"", arch="x86"):
    """A minimal PE image, PE32 i386 (arch "x86") or PE32+ x86-64 ("x64"):
    .text (one RET), .data holding the configuration block. sections=3 adds
    a section header so that no slot is left before the first section's
    data; slot_bytes fills the free slot."""
    plus = arch == "x64"
    if optional_size is None:
        optional_size = 240 if plus else 224
    pe = 0x80
    table = pe + 24 + optional_size
    headers_size = 0x200
    image = bytearray(0x600)
    image[0:2] = b"MZ"
    struct.pack_into("<I", image, 0x3C, pe)
    image[pe:pe + 4] = b"PE\0\0"
    machine = {"x86": 0x14C, "x64": 0x8664}.get(arch, arch)
    struct.pack_into("<HHIIIHH", image, pe + 4, machine, sections, 0, 0, 0, optional_size, 0x0102)
    opt = pe + 24
    struct.pack_into("<HBBIII", image, opt, 0x20B if plus else 0x10B, 2, 0, 0x200, 0x200, 0)
    struct.pack_into("<III", image, opt + 16, 0x1000, 0x1000, 0x2000)  # entry, code, data (PE32)
    if plus:
        struct.pack_into("<Q", image, opt + 24, 0x140000000)  # the base takes BaseOfData's place too
    else:
        struct.pack_into("<I", image, opt + 28, 0x400000)
    struct.pack_into("<II", image, opt + 32, 0x1000, 0x200)  # alignments
    struct.pack_into("<HHHHHH", image, opt + 40, 4, 0, 0, 0, 4, 0)
    struct.pack_into("<III", image, opt + 56, 0x1000 * (sections + 1), headers_size, 0)
    struct.pack_into("<HH", image, opt + 68, 2, 0)  # GUI subsystem
    directories = opt + (112 if plus else 96)
    if plus:
        struct.pack_into("<QQQQI", image, opt + 72, 0x100000, 0x1000, 0x100000, 0x1000, 0)
    else:
        struct.pack_into("<IIIII", image, opt + 72, 0x100000, 0x1000, 0x100000, 0x1000, 0)
    struct.pack_into("<I", image, directories - 4, 16)
    if signed:
        struct.pack_into("<II", image, directories + 8 * 4, 0x600, 0x10)
    layout = [(b".text", 0x1000, 0x200, 0x60000020), (b".data", 0x2000, 0x400, 0xC0000040),
              (b".extra", 0x3000, 0x400, 0x40000040)]
    for i in range(sections):
        name, va, raw, chars = layout[i]
        struct.pack_into("<8sIIIIIIHHI", image, table + 40 * i, name, 0x100, va, 0x200, raw, 0, 0, 0, 0, chars)
    slot = table + 40 * sections
    image[slot:slot + len(slot_bytes)] = slot_bytes
    image[0x200] = 0xC3
    if marker:
        image[0x410:0x418] = sfxfile.MARKER
    return bytes(image)


_stub_dir = tempfile.mkdtemp(prefix="sorvex-stubs-")


def stub_file(name, data):
    path = os.path.join(_stub_dir, name)
    with open(path, "wb") as f:
        f.write(data)
    return path


def real_stubs():
    """Both real stubs by kind. The builder is tested on them: a stub that is
    not built (its build failed, say) fails the test that needs it, never
    skips it or lets a synthetic stub stand in."""
    for path in (REAL_STUB, REAL_STUB64):
        assert os.path.exists(path), "%s is not built (make win32 win64)" % path
    return {"x86": REAL_STUB, "x64": REAL_STUB64}


def default_stub():
    return real_stubs()["x86"]


# ---- Source tree and archives ---------------------------------------------------------

def make_tree(root):
    """Text (compressible), random (incompressible), empty file, empty
    folder, nested folders, a name with spaces."""
    rnd = random.Random(7)
    files = {
        "readme.txt": b"Sorvex sample text.\r\n" * 200,
        "data/random.bin": bytes(rnd.getrandbits(8) for _ in range(5000)),
        "data/empty.txt": b"",
        "data/deep/deeper/note with spaces.txt": b"nested\n",
        "z-last.txt": b"last\n",
    }
    for name, body in files.items():
        path = os.path.join(root, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(body)
    os.makedirs(os.path.join(root, "empty folder"))
    return files


def zip_with_info_zip(tree, out, *options):
    subprocess.run(["zip", "-q", "-r", "-X", out, "."] + list(options), cwd=tree, check=True)


def zip_with_info_zip_streamed(tree, out, *options):
    """Written to a pipe: every entry has a data descriptor and zero CRC and
    compressed size in its local header."""
    with open(out, "wb") as f:
        p1 = subprocess.Popen(["zip", "-q", "-r", "-"] + list(options) + ["."], cwd=tree, stdout=subprocess.PIPE)
        p2 = subprocess.Popen(["cat"], stdin=p1.stdout, stdout=f)
        p1.stdout.close()
        p2.communicate()
        assert p1.wait() == 0


def zip_with_7z(tree, out, *options):
    run_ok(["7z", "a", "-tzip", "-bd", out, "."] + list(options), cwd=tree)


def zip_with_bsdtar(tree, out, *options, dot=False):
    """libarchive's writer (Debian libarchive-tools): data descriptors for
    deflated entries. With dot, the tree is named "." and every name
    starts with "./", as `bsdtar -cf x.zip .` writes them."""
    names = ["."] if dot else sorted(os.listdir(tree))
    run_ok(["bsdtar", "--format", "zip"] + list(options) + ["-cf", out, "-C", tree] + names)


def run_ok(args, **kw):
    r = run(args, **kw)
    assert r.returncode == 0, "%s failed: %s%s" % (args[0], r.stdout, r.stderr)
    return r


class Unseekable(io.RawIOBase):
    """A write-only stream without seek: zipfile then writes descriptors."""

    def __init__(self):
        self.buffer = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.buffer += b
        return len(b)


def zip_with_python(tree, out, streamed=False, comment=b"", force_zip64=False):
    """With force_zip64, every file entry gets ZIP64 records (values that fit
    32 bits all the same)."""
    sink = Unseekable() if streamed else open(out, "wb")
    with zipfile.ZipFile(sink, "w") as z:
        z.comment = comment
        for folder, dirs, names in sorted(os.walk(tree)):
            dirs.sort()
            rel = os.path.relpath(folder, tree)
            if rel != ".":
                z.write(folder, rel + "/")
            for name in sorted(names):
                method = zipfile.ZIP_STORED if name.endswith(".bin") else zipfile.ZIP_DEFLATED
                info = zipfile.ZipInfo.from_file(os.path.join(folder, name), os.path.normpath(os.path.join(rel, name)))
                info.compress_type = method
                info.comment = b"entry comment"
                with open(os.path.join(folder, name), "rb") as f:
                    body = f.read()
                if streamed or force_zip64:
                    with z.open(info, "w", force_zip64=force_zip64) as w:
                        w.write(body)
                else:
                    z.writestr(info, body)
    if streamed:
        with open(out, "wb") as f:
            f.write(sink.buffer)
    else:
        sink.close()


def extract_and_compare(test, archive, tree, *unzip_options):
    """Extracts archive with unzip and compares it with the source tree."""
    with tempfile.TemporaryDirectory() as out:
        run_ok(["unzip", "-q"] + list(unzip_options) + [archive, "-d", out])
        test.assertEqual(tree_listing(out), tree_listing(tree))


def tree_listing(root):
    listing = {}
    for folder, dirs, names in os.walk(root):
        for d in dirs:
            listing[os.path.relpath(os.path.join(folder, d), root) + "/"] = None
        for n in names:
            with open(os.path.join(folder, n), "rb") as f:
                listing[os.path.relpath(os.path.join(folder, n), root)] = f.read()
    return listing


class TempDirTest(unittest.TestCase):
    """Gives each test a fresh folder (self.dir) and a source tree."""

    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="sorvex-build-test-")
        self.addCleanup(shutil.rmtree, self.dir)
        self.tree = os.path.join(self.dir, "tree")
        os.makedirs(self.tree)
        self.files = make_tree(self.tree)

    def path(self, name):
        return os.path.join(self.dir, name)
