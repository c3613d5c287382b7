"""Points the stub's load configuration directory at its _load_config_used.

    load_config.py IMAGE MAP

The stub defines its load configuration (src/startup/entry.cpp) for the
DependentLoadFlags field, which confines what the static imports pull in to
System32. Newer GNU linkers fill the image's data directory entry from that
symbol themselves; the one Debian 12 ships (binutils 2.40) does not. This
step, run right after the link, reads the symbol's address from the link map
and writes it, with the size that the block's first field records, into the
data directory entry (index 10). An entry already filled is left as it is.
The image's checksum, when the linker wrote one, is made anew; the image is
otherwise untouched: same size, same sections."""

import re
import struct
import sys

LOAD_CONFIG_ENTRY = 10


def checksum(image, field):
    """The PE image checksum: 16-bit one's-complement sum of the file's
    words, the checksum field taken as zero, plus the file's length."""
    data = bytes(image[:field]) + b"\0\0\0\0" + bytes(image[field + 4:])
    if len(data) % 2:
        data += b"\0"
    total = 0
    for (word,) in struct.iter_unpack("<H", data):
        total += word
        total = (total & 0xFFFF) + (total >> 16)
    return (total & 0xFFFF) + len(image)


def main(image_path, map_path):
    with open(map_path) as f:
        found = re.search(r"^\s+0x([0-9a-fA-F]+)\s+_?_load_config_used\s*$", f.read(), re.M)
    if not found:
        sys.exit("load_config.py: no _load_config_used in " + map_path)
    address = int(found.group(1), 16)

    with open(image_path, "rb") as f:
        image = bytearray(f.read())
    pe = struct.unpack_from("<I", image, 0x3C)[0]
    if image[pe:pe + 4] != b"PE\0\0":
        sys.exit("load_config.py: %s is no PE image" % image_path)
    sections = struct.unpack_from("<H", image, pe + 6)[0]
    optional = pe + 24
    optional_size = struct.unpack_from("<H", image, pe + 20)[0]
    magic = struct.unpack_from("<H", image, optional)[0]
    if magic == 0x10B:
        base = struct.unpack_from("<I", image, optional + 28)[0]
        directories = optional + 96
    elif magic == 0x20B:
        base = struct.unpack_from("<Q", image, optional + 24)[0]
        directories = optional + 112
    else:
        sys.exit("load_config.py: unknown optional header 0x%x" % magic)
    entry = directories + 8 * LOAD_CONFIG_ENTRY
    if struct.unpack_from("<II", image, entry) != (0, 0):
        return
    rva = address - base

    # The block's first field is its size: read it from the section's bytes.
    table = optional + optional_size
    for i in range(sections):
        header = table + 40 * i
        vsize, vaddr, rawsize, rawptr = struct.unpack_from("<IIII", image, header + 8)
        if vaddr <= rva < vaddr + max(vsize, rawsize):
            size = struct.unpack_from("<I", image, rawptr + rva - vaddr)[0]
            break
    else:
        sys.exit("load_config.py: _load_config_used lies in no section")
    if size < 64:
        sys.exit("load_config.py: a load configuration of %d bytes" % size)
    struct.pack_into("<II", image, entry, rva, size)
    if struct.unpack_from("<I", image, optional + 64)[0]:
        struct.pack_into("<I", image, optional + 64, checksum(image, optional + 64))
    with open(image_path, "wb") as f:
        f.write(image)


if __name__ == "__main__":
    main(*sys.argv[1:])
