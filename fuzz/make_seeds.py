#!/usr/bin/env python3
"""Writes the seeds of every fuzz target, each into a folder of its own below
the folder given:
    inflate/   raw deflate streams: zlib at several levels and strategies
               over text, binary and random data
    zip/       ZIP archives: stored, deflated, folders, descriptors, ZIP64
               local offsets that wrap round near 2^64, an
               encrypted entry, a comment
    sfx/       the self-extractor target's input: configuration fields,
               header text and one of those archives, an encrypted one, and
               archives whose local headers claim hostile data sizes
    cmdline/   command lines
    huft/      code-length lists (the fixed codes and some dynamic ones)
    label/     volume labels
    aes/       AES fields (0x9901) in extra fields, with entry data whose
               verifier fits the target's password
"""
import hashlib
import io
import os
import random
import struct
import sys
import warnings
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
HEADER_TEXT = b"C:\\out\0\0Hello\0Caption\0Info\0"


def sfx_input(flags, data):
    """The self-extractor target's input: its fields, the header text and the
    archive, with the end record where the archive has it (selector =
    offset + 1)."""
    end = data.rfind(b"PK\x05\x06")
    fields = struct.pack("<IIIH", flags, 4096, end + 1 if end >= 0 else 0, len(HEADER_TEXT))
    return fields + HEADER_TEXT + data


for name, data in archives.items():
    write("zip", name, data)
    for flags in (0, 0x200, 0x10 | 0x80000):
        write("sfx", "%s-%x" % (name, flags), sfx_input(flags, data))


# Local headers that claim data sizes where a 32-bit count or a signed 32-bit
# seek changes its meaning, or beyond the file: a run over them must end (the
# target's time limit makes a hang a finding). 2^32 less the header's length
# points a relative seek back at the header itself.
def claiming(data, entry_name, size, which=0):
    """data with the local header of entry_name (its which-th one) claiming
    size(header length) bytes of data."""
    out = bytearray(data)
    at, seen = 0, 0
    while True:
        at = out.index(b"PK\x03\x04", at)
        n, x = struct.unpack_from("<HH", out, at + 26)
        if out[at + 30:at + 30 + n] == entry_name:
            if seen == which:
                struct.pack_into("<I", out, at + 18, size(30 + n + x) & 0xFFFFFFFF)
                return bytes(out)
            seen += 1
        at += 4


def zip_crypto(password, plain, check):
    """The traditional encryption of the 12-byte header (its last byte the
    check byte) and plain, keyed by password."""
    keys = [0x12345678, 0x23456789, 0x34567890]

    def crc_byte(crc, b):  # one step of the CRC-32 register, without inversion
        return zlib.crc32(bytes([b]), crc ^ 0xFFFFFFFF) ^ 0xFFFFFFFF

    def update(b):
        keys[0] = crc_byte(keys[0], b)
        keys[1] = ((keys[1] + (keys[0] & 0xFF)) * 134775813 + 1) & 0xFFFFFFFF
        keys[2] = crc_byte(keys[2], keys[1] >> 24)

    for b in password:
        update(b)
    out = bytearray()
    for b in bytes(11) + bytes([check]) + plain:
        t = (keys[2] | 2) & 0xFFFF
        out.append(b ^ (((t * (t ^ 1)) >> 8) & 0xFF))
        update(b)
    return bytes(out)


def encrypted_archive():
    """One stored entry encrypted with "fuzz", the password the target types."""
    plain, name = b"encrypted entry contents", b"secret.txt"
    crc = zlib.crc32(plain)
    data = zip_crypto(b"fuzz", plain, crc >> 24)
    fields = (20, 1, 0, 0x6000, 0x5A21, crc, len(data), len(plain), len(name))
    local = struct.pack("<4sHHHHHIIIHH", b"PK\x03\x04", *fields, 0) + name + data
    central = struct.pack("<4sHHHHHHIIIHHHHHII", b"PK\x01\x02", 20, *fields, 0, 0, 0, 0, 0, 0) + name
    end = struct.pack("<4sHHHHIIH", b"PK\x05\x06", 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


SFX_OVERWRITE, SFX_PASSWORD = 0x2, 0x100
one_file = archive([("a.txt", text[:300], zipfile.ZIP_STORED)])
# Overwrite off: the second a.txt meets the first and is declined.
warnings.filterwarnings("ignore", "Duplicate name")
twice = archive([("a.txt", text[:300], zipfile.ZIP_STORED), ("dir/", b"", zipfile.ZIP_STORED),
                 ("a.txt", text[:200], zipfile.ZIP_STORED)])
encrypted = encrypted_archive()
write("sfx", "encrypted", sfx_input(SFX_PASSWORD | SFX_OVERWRITE, encrypted))
sizes = {
    "own-header": lambda header: -header,
    "before-own-header": lambda header: -header - 4,
    "2g-1": lambda header: 0x7FFFFFFF,
    "2g": lambda header: 0x80000000,
    "4g-1": lambda header: 0xFFFFFFFF,
    "past-end": lambda header: 0x10000,
    "one": lambda header: 1,
}
for size_name, size in sizes.items():
    write("sfx", "folder-" + size_name, sfx_input(0, claiming(twice, b"dir/", size)))
    write("sfx", "file-" + size_name, sfx_input(SFX_OVERWRITE, claiming(one_file, b"a.txt", size)))
    write("sfx", "declined-" + size_name, sfx_input(0, claiming(twice, b"a.txt", size, which=1)))
    write("sfx", "encrypted-" + size_name,
          sfx_input(SFX_PASSWORD | SFX_OVERWRITE, claiming(encrypted, b"secret.txt", size)))

# A central record whose ZIP64 record puts the local header within a
# header's length of 2^64, where adding that length wraps round.
def zip64_local_offset(offset):
    name, data = b"a.txt", b"abc"
    crc = zlib.crc32(data)
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 20, 0, 0, 0, 0x21, crc, 3, 3, len(name), 0) + name + data
    extra = struct.pack("<HHQ", 1, 8, offset)
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 45, 45, 0, 0, 0, 0x21, crc, 3, 3, len(name),
                          len(extra), 0, 0, 0, 0, 0xFFFFFFFF) + name + extra
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), len(local), 0)
    return local + central + end


# (The builder's tests take these seeds as inputs it must refuse, by the
# offset in their names.)
for offset in (2**64 - 1, 2**64 - 10, 2**64 - 30, 2**64 - 31, 2**32):
    write("zip", "zip64-local-offset-%x" % offset, zip64_local_offset(offset))

# ---- command lines ------------------------------------------------------------------
for i, line in enumerate([b"setup.exe", b"setup.exe -auto C:\\out", b'"C:\\a b\\setup.exe" /AUTO "D:\\x y"',
                          b"s.exe -noauto", b"s.exe -info", b"s.exe /auto -info", b"\"unclosed"]):
    write("cmdline", "line%d" % i, line)

# ---- AES fields ---------------------------------------------------------------
# The extra field's length (u16), the extra field, then an entry's data.
for i, (version, strength, method) in enumerate([(2, 3, 8), (1, 1, 0), (2, 2, 8), (3, 3, 8), (2, 4, 0)]):
    field = struct.pack("<HHH2sBH", 0x9901, 7, version, b"AE", strength, method)
    extra = struct.pack("<HH", 0x7075, 3) + b"abc" + field
    usable = min(max(strength, 1), 3)
    salt = bytes(range(4 + 4 * usable))
    # The verifier that the target's password gives, so that the seeds reach
    # the decryption and the code's check.
    verifier = hashlib.pbkdf2_hmac("sha1", b"fuzz", salt, 1000, 2 * (8 + 8 * usable) + 2)[-2:]
    write("aes", "field%d" % i, struct.pack("<H", len(extra)) + extra + salt + verifier + b"data" * 9 + b"C" * 10)

# ---- volume labels -------------------------------------------------------------
for i, label in enumerate([b"PKBACK# 001", b"PKBACK#.2", b"PKBACK# 65534", b"pkback# 1", b"PKBACK#1", b"PKBACK# ",
                           b"DATA", b"PKBACK# 12", b"PKBACK# 65535", b"PKBACK#x.y 000000000000000000007"]):
    write("label", "label%d" % i, label)

# ---- code lengths ---------------------------------------------------------------
fixed = bytes([8] * 144 + [9] * 112 + [7] * 24 + [8] * 8)
write("huft", "fixed", bytes([0, 9]) + fixed)
write("huft", "distances", bytes([0, 5]) + bytes([5] * 30))
write("huft", "lengths", bytes([19, 7]) + bytes([2, 3, 3, 3, 4, 4, 5, 5, 6, 6, 7, 7, 0, 0, 0, 0, 0, 0, 0]))
