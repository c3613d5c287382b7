"""Fixtures for the stub's resources: icon files written here (DIB and PNG
images by hand, and by ImageMagick), the resources of a PE file as pefile
reads them, and variants of a real stub whose resource section is written
again here, independently of the builder (a stub without a manifest, with a
second requestedExecutionLevel, without a version resource, with a section
after its resources)."""

import random
import struct
import zlib

import pefile

RT_ICON, RT_GROUP_ICON, RT_VERSION, RT_MANIFEST = 3, 14, 16, 24


# ---- Icon files -------------------------------------------------------------------

def dib_image(size, bpp=32, seed=1):
    """An icon image as a DIB: BITMAPINFOHEADER (height doubled), a colour
    table for 8 bits and fewer, the colour rows and the mask rows, each row
    padded to 32 bits."""
    rnd = random.Random(seed * 1000 + size * 10 + bpp)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bpp, 0, 0, 0, 0, 0, 0)
    palette = bytes(rnd.getrandbits(8) for _ in range(4 * (1 << bpp))) if bpp <= 8 else b""
    colour_row, mask_row = (size * bpp + 31) // 32 * 4, (size + 31) // 32 * 4
    pixels = bytes(rnd.getrandbits(8) for _ in range(colour_row * size))
    return header + palette + pixels + bytes(mask_row * size)


def png_image(size, seed=1):
    """An RGBA PNG image (colour type 6, 8 bits per sample)."""
    rnd = random.Random(seed * 1000 + size)
    raw = b"".join(b"\0" + bytes(rnd.getrandbits(8) for _ in range(4 * size)) for _ in range(size))

    def chunk(kind, body):
        return struct.pack(">I", len(body)) + kind + body + struct.pack(">I", zlib.crc32(kind + body))

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(raw)) + chunk(b"IEND", b""))


def icon_entry(size, bpp, length, offset):
    """A 16-byte directory entry: 256 is written as 0; colour count for
    palette images."""
    side = 0 if size == 256 else size
    colours = (1 << bpp) if bpp < 8 else 0
    return struct.pack("<BBBBHHII", side, side, colours, 0, 1, bpp, length, offset)


def ico_file(images):
    """An .ico file of (size, bpp, image bytes) triples, the images after
    the directory in order."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, data = b"", b""
    for size, bpp, body in images:
        entries += icon_entry(size, bpp, len(body), offset + len(data))
        data += body
    return directory + entries + data


def ico_images(ico):
    """(the first 12 bytes of each directory entry, the image's bytes), read
    straight from an .ico file."""
    count = struct.unpack_from("<H", ico, 4)[0]
    images = []
    for i in range(count):
        entry = ico[6 + 16 * i:6 + 16 * i + 16]
        length, offset = struct.unpack_from("<II", entry, 8)
        images.append((entry[:12], ico[offset:offset + length]))
    return images


# ---- Resources as pefile reads them ------------------------------------------------

def resources(path_or_data):
    """{type: {name: {language: (code page, data)}}} of a PE file (IDs
    only), and the pefile object."""
    pe = pefile.PE(path_or_data) if isinstance(path_or_data, str) else pefile.PE(data=path_or_data)
    tree = {}
    for t in pe.DIRECTORY_ENTRY_RESOURCE.entries if hasattr(pe, "DIRECTORY_ENTRY_RESOURCE") else []:
        for n in t.directory.entries:
            for lang in n.directory.entries:
                d = lang.data.struct
                tree.setdefault(t.id, {}).setdefault(n.id, {})[lang.id] = (d.CodePage, pe.get_data(d.OffsetToData, d.Size))
    return tree, pe


def version_strings(pe):
    """The first string table's entries, as pefile reads them."""
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            return info.StringTable[0].entries
    return {}


def version_string_raw(pe, data, key):
    """A string of the first string table decoded here from its UTF-16
    bytes (pefile spells a surrogate pair as two escapes)."""
    for info in pe.FileInfo[0]:
        if info.Key == b"StringFileInfo":
            at = info.StringTable[0].entries_offsets[key.encode()][1]
            end = at
            while data[end:end + 2] != b"\0\0":
                end += 2
            return data[at:end].decode("utf-16le")
    raise KeyError(key)


def manifest_text(tree):
    return list(tree[RT_MANIFEST][1].values())[0][1].decode("utf-8")


# ---- Stubs with other resources ------------------------------------------------------

def serialize_tree(tree, rva):
    """A resource section for a tree of IDs at address rva: the directories
    breadth first, the data entries, then the data, 8-byte aligned."""
    types = sorted(tree)
    names = [(t, n) for t in types for n in sorted(tree[t])]
    leaves = [(t, n, lang) for t, n in names for lang in sorted(tree[t][n])]
    directory = lambda count: 16 + 8 * count  # noqa: E731
    at = directory(len(types))
    type_dirs = {}
    for t in types:
        type_dirs[t], at = at, at + directory(len(tree[t]))
    name_dirs = {}
    for t, n in names:
        name_dirs[(t, n)], at = at, at + directory(len(tree[t][n]))
    entries = {}
    for leaf in leaves:
        entries[leaf], at = at, at + 16
    out = bytearray(at)

    def put_directory(offset, children):
        struct.pack_into("<IIHHHH", out, offset, 0, 0, 0, 0, 0, len(children))
        for i, (key, target) in enumerate(children):
            struct.pack_into("<II", out, offset + 16 + 8 * i, key, target)

    put_directory(0, [(t, 0x80000000 | type_dirs[t]) for t in types])
    for t in types:
        put_directory(type_dirs[t], [(n, 0x80000000 | name_dirs[(t, n)]) for n in sorted(tree[t])])
    for t, n in names:
        put_directory(name_dirs[(t, n)], [(lang, entries[(t, n, lang)]) for lang in sorted(tree[t][n])])
    for leaf in leaves:
        t, n, lang = leaf
        code_page, data = tree[t][n][lang]
        out += bytes(-len(out) % 8)
        struct.pack_into("<IIII", out, entries[leaf], rva + len(out), len(data), code_page, 0)
        out += data
    return bytes(out)


def with_resources(stub, tree):
    """The stub (bytes) with its last section, .rsrc, written again to hold
    tree, and the headers that describe it brought up to date."""
    pe = pefile.PE(data=stub)
    rsrc = pe.sections[-1]
    assert rsrc.Name.rstrip(b"\0") == b".rsrc", "the stub's last section is not .rsrc"
    body = serialize_tree(tree, rsrc.VirtualAddress)
    align = pe.OPTIONAL_HEADER.FileAlignment
    raw_size = (len(body) + align - 1) // align * align
    data = bytearray(stub[:rsrc.PointerToRawData]) + body + bytes(raw_size - len(body))
    struct.pack_into("<I", data, rsrc.get_file_offset() + 8, len(body))
    struct.pack_into("<I", data, rsrc.get_file_offset() + 16, raw_size)
    struct.pack_into("<I", data, pe.OPTIONAL_HEADER.DATA_DIRECTORY[2].get_file_offset() + 4, len(body))
    opt = pe.OPTIONAL_HEADER.get_file_offset()
    image_size = rsrc.VirtualAddress + len(body)
    section_align = pe.OPTIONAL_HEADER.SectionAlignment
    struct.pack_into("<I", data, opt + 56, (image_size + section_align - 1) // section_align * section_align)
    struct.pack_into("<I", data, opt + 8, pe.OPTIONAL_HEADER.SizeOfInitializedData - rsrc.SizeOfRawData + raw_size)
    return bytes(data)


def with_section_after_resources(stub):
    """The stub with one more section, .extra (a file block of zeros),
    after its resources in memory and in the file."""
    pe = pefile.PE(data=stub)
    last = pe.sections[-1]
    align = pe.OPTIONAL_HEADER.SectionAlignment
    va = (last.VirtualAddress + last.Misc_VirtualSize + align - 1) // align * align
    header = last.get_file_offset() + 40
    data = bytearray(stub) + bytes(pe.OPTIONAL_HEADER.FileAlignment)
    assert data[header:header + 40] == bytes(40)
    struct.pack_into("<8sIIIIIIHHI", data, header, b".extra", 0x10, va, pe.OPTIONAL_HEADER.FileAlignment,
                     len(stub), 0, 0, 0, 0, 0x40000040)
    struct.pack_into("<H", data, pe.FILE_HEADER.get_file_offset() + 2, len(pe.sections) + 1)
    struct.pack_into("<I", data, pe.OPTIONAL_HEADER.get_file_offset() + 56, va + align)
    return bytes(data)
