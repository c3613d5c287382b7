#!/usr/bin/env python3
"""Writes the seeds of every fuzz target, each into a folder of its own below
the folder given:
    inflate/   raw deflate streams: zlib at several levels and strategies
               over text, binary and random data
    zip/       ZIP archives: stored, deflated, folders, descriptors, an
               encrypted entry, a comment
    sfx/       the self-extractor target's input: configuration fields,
               header text and one of those archives
    cmdline/   command lines
    huft/      code-length lists (the fixed codes and some dynamic ones)
    label/     volume labels
"""
import io
import os
import random
import struct
import sys
import zipfile
import zlib

out = sys.argv[1]
rng = random.Random(1)


def write(kind, name, data):
    folder = os.path.join(out, kind)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, name), "wb") as f:
        f.write(data)


# ---- inflate ----------------------------------------------------------------
words = b"the window archive entry of and self extract data block table header".split()
text = b" ".join(rng.choice(words) for _ in range(600))
binary = bytes(rng.choice([0, 0, 0, 1, 2, 0xFF, rng.randrange(256)]) for _ in range(3000))
noise = bytes(rng.randrange(256) for _ in range(300))
n = 0
for data in (text, binary, noise, text[:40], b""):
    for level, strategy in ((0, 0), (1, 0), (6, 0), (9, 0), (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY),
                            (6, zlib.Z_RLE)):
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        write("inflate", "seed%02d" % n, c.compress(data) + c.flush())
        n += 1


# ---- zip and sfx ----------------------------------------------------------------
def archive(entries, comment=b""):
    buffer = io.BytesIO()
    with zipfile.ZipFile(buffer, "w") as z:
        for name, data, method in entries:
            info = zipfile.ZipInfo(name, date_time=(2024, 5, 6, 7, 8, 10))
            info.compress_type = method
            z.writestr(info, data)
        z.comment = comment
    return buffer.getvalue()


class Unseekable(io.RawIOBase):
    """A stream zipfile cannot seek in: it writes data descriptors."""

    def __init__(self):
        self.data = bytearray()

    def writable(self):
        return True

    def write(self, b):
        self.data += b
        return len(b)


streamed = Unseekable()
with zipfile.ZipFile(streamed, "w") as z:
    with z.open("streamed.txt", "w") as f:
        f.write(text[:500])
archives = {
    "stored": archive([("a.txt", text[:300], zipfile.ZIP_STORED)]),
    "deflated": archive([("dir/", b"", zipfile.ZIP_STORED), ("dir/b.bin", binary, zipfile.ZIP_DEFLATED),
                         ("c.txt", text, zipfile.ZIP_DEFLATED)], comment=b"a comment"),
    "descriptors": bytes(streamed.data),
    "empty": archive([]),
}
for name, data in archives.items():
    write("zip", name, data)
    header_text = b"C:\\out\0\0Hello\0Caption\0Info\0"
    for flags in (0, 0x200, 0x10 | 0x80000):
        fields = struct.pack("<IIIH", flags, 4096, 0, len(header_text))
        # The end record where the archive has it (selector = offset + 1).
        end = data.rfind(b"PK\x05\x06")
        fields = fields[:8] + struct.pack("<I", end + 1 if end >= 0 else 0) + fields[12:]
        write("sfx", "%s-%x" % (name, flags), fields + header_text + data)

# ---- command lines ------------------------------------------------------------------
for i, line in enumerate([b"setup.exe", b"setup.exe -auto C:\\out", b'"C:\\a b\\setup.exe" /AUTO "D:\\x y"',
                          b"s.exe -noauto", b"s.exe -info", b"s.exe /auto -info", b"\"unclosed"]):
    write("cmdline", "line%d" % i, line)

# ---- volume labels -------------------------------------------------------------
for i, label in enumerate([b"PKBACK# 001", b"PKBACK#.2", b"PKBACK# 65534", b"pkback# 1", b"PKBACK#1", b"PKBACK# ",
                           b"DATA"]):
    write("label", "label%d" % i, label)

# ---- code lengths ---------------------------------------------------------------
fixed = bytes([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
write("huft", "fixed", bytes([0, 9]) + fixed)
write("huft", "distances", bytes([0, 5]) + bytes([5] * 30))
write("huft", "lengths", bytes([19, 7]) + bytes([2, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 0, 0, 0, 0, 0, 0]))
