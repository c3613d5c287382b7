"""Zips a folder the way sorvex-build compressed it before it used
libdeflate: every file deflated by zlib at level 9 (raw deflate, memLevel 9,
the default strategy), stored when that is not shorter, entries sorted
bytewise. sorvex-build copies the entries of a ZIP file as they are, so the
self-extractor built from this archive is the builder's old output, for
comparing the stub's extraction speed on it with the new.

    zlib9_zip.py FOLDER OUT.zip
"""

import os
import struct
import sys
import zlib


def entries(root):
    found = []
    for folder, dirs, names in os.walk(root):
        rel = os.path.relpath(folder, root)
        prefix = "" if rel == "." else rel.replace(os.sep, "/") + "/"
        found += [(prefix + d + "/", None) for d in dirs]
        found += [(prefix + n, os.path.join(folder, n)) for n in names]
    return sorted(found, key=lambda e: e[0].encode("utf-8", "surrogateescape"))


def main(root, out):
    central = []
    with open(out, "wb") as f:
        for name, path in entries(root):
            raw = b""
            if path:
                with open(path, "rb") as source:
                    raw = source.read()
            method, data = 0, raw
            if raw:
                z = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
                deflated = z.compress(raw) + z.flush()
                if len(deflated) < len(raw):
                    method, data = 8, deflated
            encoded = name.encode("utf-8", "surrogateescape")
            crc = zlib.crc32(raw)
            fields = struct.pack("<HHHHHIIIHH", 20, 0, method, 0, 0x21, crc, len(data), len(raw), len(encoded), 0)
            central.append((fields, encoded, f.tell()))
            f.write(b"PK\3\4" + fields + encoded + data)
        start = f.tell()
        for fields, encoded, offset in central:
            f.write(b"PK\1\2" + struct.pack("<H", 20) + fields + struct.pack("<HHHII", 0, 0, 0, 0, offset) + encoded)
        end = f.tell()
        f.write(b"PK\5\6" + struct.pack("<HHHHIIH", 0, 0, len(central), len(central), end - start, start, 0))


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
