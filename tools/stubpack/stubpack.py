#!/usr/bin/env python3
"""Deflates the stub's code section after linking.

The linker script (cmake/stub.ld) puts the code that runs first in .text and
all other code and read-only data in .ztext, at the addresses it runs from.
This tool rewrites the linked stub so that .ztext's file bytes are

    PackHeader (codeSize, packedSize, listSize, checksum: 32-bit each;
                imageBase: 64-bit; little-endian)
    one raw deflate stream of: the code, then the relocation list

and restores the code at run time in src/platform/win32/code_unpack.cpp.
The section keeps its addresses and size in memory; it becomes read-write
(the entry point makes it execute-read once the code is back). Relocations
that fall inside .ztext leave the image's own table, which would otherwise
patch the deflated bytes, and go into the list: the steps from one
relocated place to the next, from the section's start, each one byte when
it is 1 to 255, else a zero byte and 16 bits. Before deflating, the target
of every call or jump with a 32-bit displacement (E8 or E9) is written as
an offset from the section's start, so that calls to one routine look
alike; the stub undoes both after decoding.

Before writing, it checks from the disassembly that the code in .text
reaches nothing in .ztext but the header, its end and the one place it enters after
restoring it (SfxEntry), so that nothing can run before it is restored.

    stubpack.py --objdump OBJDUMP --map MAP [--load-base ADDRESS] LINKED.exe OUT.exe

--load-base makes a test copy that the system loads at ADDRESS rather than
at the base the code was linked for, as address-space randomisation does:
the relocations outside .ztext are applied for ADDRESS here, and the header
names ADDRESS as the image's base, while the code in .ztext stays linked for
the old base, so that the stub must relocate it itself.
"""
import argparse
import re
import shutil
import struct
import subprocess
import sys
import zlib

SECTION_HEADER = 40
SCN_CNT_CODE = 0x00000020
SCN_MEM_EXECUTE = 0x20000000
SCN_MEM_READ = 0x40000000
SCN_MEM_WRITE = 0x80000000
REL_ABSOLUTE, REL_HIGHLOW, REL_DIR64 = 0, 3, 10
DIR_BASERELOC = 5
HEADER = "<IIIIQ"
HEADER_SIZE = struct.calcsize(HEADER)


def fail(message):
    sys.exit(f"stubpack: {message}")


def align(value, to):
    return (value + to - 1) // to * to


class Image:
    def __init__(self, data):
        self.data = bytearray(data)
        self.pe = struct.unpack_from("<I", data, 0x3C)[0]
        if data[:2] != b"MZ" or data[self.pe:self.pe + 4] != b"PE\0\0":
            fail("not a PE image")
        self.count = struct.unpack_from("<H", data, self.pe + 6)[0]
        optional_size = struct.unpack_from("<H", data, self.pe + 20)[0]
        self.oh = self.pe + 24
        magic = struct.unpack_from("<H", data, self.oh)[0]
        if magic not in (0x10B, 0x20B):
            fail("unknown optional header")
        self.plus = magic == 0x20B
        self.base_field = ("<Q", self.oh + 24) if self.plus else ("<I", self.oh + 28)  # ImageBase
        self.image_base = struct.unpack_from(self.base_field[0], data, self.base_field[1])[0]
        self.section_alignment, self.file_alignment = struct.unpack_from("<II", data, self.oh + 32)
        self.headers_size = struct.unpack_from("<I", data, self.oh + 60)[0]
        self.directories = self.oh + (112 if self.plus else 96)
        self.table = self.oh + optional_size
        self.sections = []
        for i in range(self.count):
            at = self.table + SECTION_HEADER * i
            name = bytes(data[at:at + 8]).rstrip(b"\0").decode()
            vsize, rva, raw_size, raw_at = struct.unpack_from("<IIII", data, at + 8)
            flags = struct.unpack_from("<I", data, at + 36)[0]
            self.sections.append({"name": name, "vsize": vsize, "rva": rva, "raw_size": raw_size,
                                  "raw_at": raw_at, "flags": flags,
                                  "raw": bytes(data[raw_at:raw_at + raw_size])})

    def section(self, name):
        for s in self.sections:
            if s["name"] == name:
                return s
        fail(f"no {name} section")

    def directory(self, index):
        return struct.unpack_from("<II", self.data, self.directories + 8 * index)


def read_relocations(image):
    """(rva, type) of every base relocation."""
    rva, size = image.directory(DIR_BASERELOC)
    reloc = image.section(".reloc")
    if rva != reloc["rva"]:
        fail("the relocation table does not start its section")
    raw, at, found = reloc["raw"], 0, []
    while at < size:
        page, block = struct.unpack_from("<II", raw, at)
        if block < 8:
            fail("damaged relocation table")
        for i in range(8, block, 2):
            entry = struct.unpack_from("<H", raw, at + i)[0]
            if entry >> 12 != REL_ABSOLUTE:
                found.append((page + (entry & 0xFFF), entry >> 12))
        at += block
    return found


def write_relocations(relocations):
    """The table for relocations [(rva, type)], one block per 4 KiB page."""
    pages = {}
    for rva, kind in sorted(relocations):
        pages.setdefault(rva & ~0xFFF, []).append(kind << 12 | (rva & 0xFFF))
    out = b""
    for page, entries in sorted(pages.items()):
        if len(entries) % 2:
            entries.append(0)  # pad the block to 4 bytes
        out += struct.pack("<II", page, 8 + 2 * len(entries)) + struct.pack(f"<{len(entries)}H", *entries)
    return out


def absolute_calls(code):
    """E8/E9 displacements as offsets of their targets from the code's start."""
    out, i = bytearray(code), 0
    while i + 5 <= len(out):
        if out[i] & 0xFE == 0xE8:
            displacement = struct.unpack_from("<I", out, i + 1)[0]
            struct.pack_into("<I", out, i + 1, (displacement + i + 5) & 0xFFFFFFFF)
            i += 5
        else:
            i += 1
    return bytes(out)


def move_image(image, relocations, base):
    """Applies relocations [(rva, type)] for an image loaded at base."""
    delta = base - image.image_base
    for rva, kind in relocations:
        for s in image.sections:
            if s["rva"] <= rva < s["rva"] + len(s["raw"]):
                raw, at = bytearray(s["raw"]), rva - s["rva"]
                form = "<Q" if kind == REL_DIR64 else "<I"
                value = struct.unpack_from(form, raw, at)[0] + delta
                struct.pack_into(form, raw, at, value & (0xFFFFFFFFFFFFFFFF if kind == REL_DIR64 else 0xFFFFFFFF))
                s["raw"] = bytes(raw)
                break
        else:
            fail(f"relocation at {rva:#x} outside every section's data")
    struct.pack_into(image.base_field[0], image.data, image.base_field[1], base)


def fold_sections(image, relocations):
    """Fewer sections, fewer file-alignment pads. The relocation table, short
    now, moves to the end of the first section whose last file block has room
    for it, or else to the end of .text (the loader finds it through the data
    directory, not by its section). The zero-filled .bss becomes the tail of
    the section before it in memory when that one is read-write data too."""
    sections = [s for s in image.sections if s["name"] != ".reloc"]
    def room(s):
        following = [t["rva"] for t in sections if t["rva"] > s["rva"]]
        at = align(s["vsize"], 4)
        fits_memory = not following or s["rva"] + at + len(relocations) <= min(following)
        return at, fits_memory and at + len(relocations) <= s["raw_size"]
    candidates = [s for s in sections if s["raw_size"] and s["name"] != ".ztext"]
    host = next((s for s in candidates if room(s)[1]), image.section(".text"))
    at, _ = room(host)
    host["raw"] = (host["raw"] + bytes(at))[:at] + relocations
    host["vsize"] = len(host["raw"])
    struct.pack_into("<II", image.data, image.directories + 8 * DIR_BASERELOC, host["rva"] + at, len(relocations))

    bss = image.section(".bss")
    i = sections.index(bss)
    before = sections[i - 1] if i else None
    rw = SCN_MEM_READ | SCN_MEM_WRITE
    if before and before["raw_size"] and before["flags"] & rw == rw and not before["flags"] & SCN_MEM_EXECUTE:
        before["vsize"] = bss["rva"] + bss["vsize"] - before["rva"]
        sections.remove(bss)
    image.sections = sections


def lay_out(image):
    """The file: the headers, smaller when the DOS stub program can go (the
    PE header then follows the DOS header at once) and the table, with room
    for the one section header the builder adds, fits in fewer bytes; then
    the sections, each padded to the file alignment. Addresses in memory do
    not change."""
    data = image.data
    optional = image.table - image.oh
    sections = image.sections
    needed = 0x40 + 24 + optional + SECTION_HEADER * (len(sections) + 1)
    headers = image.headers_size
    pe = image.pe
    if align(needed, image.file_alignment) < headers:
        headers, pe = align(needed, image.file_alignment), 0x40
    for index in range(16):
        rva, size = struct.unpack_from("<II", data, image.directories + 8 * index)
        if size and rva < image.headers_size and index != 4:  # 4: the certificate, a file offset
            fail(f"data directory {index} lies in the headers")
    out = bytearray(data[:0x40]) + bytes(pe - 0x40) + data[image.pe:image.table]
    struct.pack_into("<I", out, 0x3C, pe)
    oh = pe + 24
    struct.pack_into("<H", out, pe + 6, len(sections))
    struct.pack_into("<I", out, oh + 60, headers)
    table = len(out)
    out += bytes(headers - table)
    image_size = 0
    for i, s in enumerate(sections):
        at = table + SECTION_HEADER * i
        raw_size = align(len(s["raw"]), image.file_alignment) if s["raw_size"] else 0
        raw_at = len(out) if raw_size else 0
        out += s["raw"] + bytes(raw_size - len(s["raw"]))
        out[at:at + 8] = s["name"].encode().ljust(8, b"\0")
        struct.pack_into("<IIIIIIHHI", out, at + 8, s["vsize"], s["rva"], raw_size, raw_at, 0, 0, 0, 0, s["flags"])
        image_size = max(image_size, align(s["rva"] + s["vsize"], image.section_alignment))
    struct.pack_into("<I", out, oh + 56, image_size)
    return out


def check_loader(image, objdump, linked, entry):
    """The code in .text may jump into .ztext only at the entry, and read
    only its header and its end."""
    ztext = image.section(".ztext")
    start = image.image_base + ztext["rva"]
    end = start + ztext["vsize"]
    readable = set(range(start, start + HEADER_SIZE + 1)) | {end}
    listing = subprocess.run([objdump, "-d", "-j", ".text", linked], capture_output=True, text=True, check=True).stdout
    for line in listing.splitlines():
        parts = line.split("\t")
        if len(parts) < 3 or not parts[2].strip():
            continue
        transfer = re.match(r"(call|j)", parts[2].split()[0])
        for value in re.findall(r"0x([0-9a-f]+)", parts[2]):
            address = int(value, 16)
            if start <= address <= end and address not in ({entry} if transfer else readable):
                fail(f"code that runs before the rest is restored reaches into .ztext: {line.strip()}")


def main():
    parser = argparse.ArgumentParser(description="Deflate the stub's .ztext section.")
    parser.add_argument("--objdump", required=True)
    parser.add_argument("--map", required=True)
    parser.add_argument("--load-base", type=lambda text: int(text, 0))
    parser.add_argument("linked")
    parser.add_argument("out")
    args = parser.parse_args()

    image = Image(open(args.linked, "rb").read())
    entries = re.findall(r"^\s+0x([0-9a-f]+)\s+SfxEntry\s*$", open(args.map).read(), re.M)
    if len(entries) != 1:
        fail("SfxEntry not found in the link map")
    check_loader(image, args.objdump, args.linked, int(entries[0], 16))

    ztext = image.section(".ztext")
    code = (ztext["raw"] + bytes(ztext["vsize"]))[:ztext["vsize"]]
    base, top = ztext["rva"], ztext["rva"] + ztext["vsize"]
    pointer = REL_DIR64 if image.plus else REL_HIGHLOW
    kept, inside = [], []
    for rva, kind in read_relocations(image):
        if base <= rva < top:
            if kind != pointer:
                fail(f"relocation of type {kind} in .ztext")
            inside.append(rva - base)
        else:
            kept.append((rva, kind))
    steps, at = bytearray(), 0
    for offset in sorted(inside):
        step = offset - at
        if step > 0xFFFF:
            fail("relocations more than 64 KiB apart")
        steps += bytes([step]) if 0 < step < 256 else struct.pack("<BH", 0, step)
        at = offset
    decoded = absolute_calls(code) + steps
    packer = zlib.compressobj(9, zlib.DEFLATED, -15, 9)
    packed = packer.compress(decoded) + packer.flush()
    header = struct.pack(HEADER, len(code), len(packed), len(steps), zlib.adler32(decoded), image.image_base)
    if len(header) + len(packed) > ztext["vsize"]:
        fail("the deflated code does not fit in its own section")
    ztext["raw"] = header + packed
    ztext["flags"] = (ztext["flags"] & ~SCN_MEM_EXECUTE) | SCN_CNT_CODE | SCN_MEM_READ | SCN_MEM_WRITE

    if args.load_base is not None:
        move_image(image, kept, args.load_base)

    relocations = write_relocations(kept)
    fold_sections(image, relocations)
    open(args.out, "wb").write(lay_out(image))
    shutil.copymode(args.linked, args.out)

if __name__ == "__main__":
    main()
