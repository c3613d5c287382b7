"""Reads and patches self-extractor files, independently of the builder.

The builder's tests check its output with these readers, and the Wine tests
use the patchers to make damaged files. Everything here follows the file
layout directly (PE headers, the configuration block found by its marker,
the header text block, the ZIP records) and shares no code with the builder.

As a command:  python3 sfxfile.py FILE [CHANGE ...] [--recrc | --keep-crc]
where a CHANGE is FIELD=VALUE for a configuration field (stubCrc,
archiveStart, headerTextOffset, endRecordOffset, totalSize, flags,
languagesOffset, completeMarker, entryPointRva), entryPoint=VALUE or peChecksum=VALUE for
those PE header fields, or xor@OFFSET=MASK to flip bits of one byte. Then the
stub CRC is recomputed (when non-zero, or always with --recrc; never with
--keep-crc or when stubCrc itself is set) so that only the change made is
seen by the stub. VALUE, OFFSET and MASK are numbers or a field name with an
optional +N or -N (endRecordOffset=archiveStart+4); an OFFSET may also be
a section name, for the start of its raw data (xor@.text+100=1).
"""

import struct
import sys
import zlib

MARKER = b"QRV\x01sfx\x02"
CONFIG_FIELDS = {  # name: (offset in the block, struct format)
    "stubCrc": (8, "<I"),
    "archiveStart": (12, "<I"),
    "headerTextOffset": (16, "<I"),
    "endRecordOffset": (20, "<I"),
    "totalSize": (24, "<I"),
    "flags": (28, "<I"),
    "languagesOffset": (36, "<I"),
    "completeMarker": (42, "<H"),
    "entryPointRva": (54, "<I"),
}
SFX_OVERWRITE = 0x2
SFX_CAPTION = 0x10
SFX_PASSWORD = 0x100
SFX_AUTO = 0x200
SFX_CRC_FROM_SECTIONS = 0x800
SFX_TITLE_FROM_CAPTION = 0x40000
SFX_STARTUP_BUTTONS = 0x80000
SFX_STARTUP_OKCANCEL = 0x100000

SIG_LOCAL = b"PK\x03\x04"
SIG_CENTRAL = b"PK\x01\x02"
SIG_END = b"PK\x05\x06"
SIG_DESCRIPTOR = b"PK\x07\x08"


def u16(data, offset):
    return struct.unpack_from("<H", data, offset)[0]


def u32(data, offset):
    return struct.unpack_from("<I", data, offset)[0]


# ---- PE headers ---------------------------------------------------------------

class Pe:
    """The PE32 or PE32+ headers of an image: offsets and the section table."""

    def __init__(self, data):
        assert data[:2] == b"MZ", "no MZ header"
        self.pe = u32(data, 0x3C)
        assert data[self.pe:self.pe + 4] == b"PE\0\0", "no PE signature"
        self.section_count = u16(data, self.pe + 6)
        self.optional_size = u16(data, self.pe + 20)
        self.opt = self.pe + 24
        self.machine = u16(data, self.pe + 4)
        self.plus = u16(data, self.opt) == 0x20B
        self.initialized_data_offset = self.opt + 8
        self.entry_point_offset = self.opt + 16
        self.image_size_offset = self.opt + 56
        self.checksum_offset = self.opt + 64
        self.entry_point = u32(data, self.entry_point_offset)
        self.section_alignment = u32(data, self.opt + 32)
        self.file_alignment = u32(data, self.opt + 36)
        self.image_size = u32(data, self.image_size_offset)
        self.headers_size = u32(data, self.opt + 60)
        self.checksum = u32(data, self.checksum_offset)
        self.initialized_data = u32(data, self.initialized_data_offset)
        self.section_table = self.opt + self.optional_size
        self.sections = []
        for i in range(self.section_count):
            at = self.section_table + 40 * i
            name, vsize, va, rsize, roff = struct.unpack_from("<8sIIII", data, at)
            self.sections.append({
                "header": at, "name": name, "vsize": vsize, "va": va, "rsize": rsize,
                "roff": roff, "characteristics": u32(data, at + 36)})


def pe_checksum(data):
    """The standard PE checksum: one's-complement word sum (CheckSum as
    zero) plus the file length."""
    skip = Pe(data).checksum_offset
    body = bytearray(data)
    body[skip:skip + 4] = b"\0\0\0\0"
    if len(body) % 2:
        body.append(0)
    total = sum(struct.unpack("<%dH" % (len(body) // 2), body))
    while total >> 16:
        total = (total & 0xFFFF) + (total >> 16)
    return total + len(data)


# ---- Configuration block --------------------------------------------------------

def config_offset(data):
    at = bytes(data).find(MARKER)
    assert at >= 0, "no configuration block"
    return at


def read_config(data):
    at = config_offset(data)
    fields = {name: struct.unpack_from(fmt, data, at + off)[0]
              for name, (off, fmt) in CONFIG_FIELDS.items()}
    fields["offset"] = at
    return fields


def crc_start(data, flags):
    """The section table of the stub's kind: 248 bytes past the PE header
    in a 32-bit stub, 264 in a 64-bit one."""
    if not flags & SFX_CRC_FROM_SECTIONS:
        return 0
    return u32(data, 0x3C) + (264 if Pe(data).plus else 248)


def stub_crc(data):
    """CRC-32 from the region start to archiveStart, the stubCrc field
    counted as zero, as the stub computes it."""
    cfg = read_config(data)
    block = bytearray(data[:cfg["archiveStart"]])
    field = cfg["offset"] + 8
    block[field:field + 4] = b"\0\0\0\0"
    return zlib.crc32(bytes(block[crc_start(data, cfg["flags"]):]))


def header_strings(data):
    """The five strings of the header text block (the language block, when
    there is one, follows them)."""
    cfg = read_config(data)
    block = bytes(data[cfg["headerTextOffset"]:cfg["languagesOffset"] or cfg["archiveStart"]])
    parts = block.split(b"\0")
    assert len(parts) == 6 and parts[5] == b"", "header text is not five strings"
    return parts[:5]


# ---- ZIP records ----------------------------------------------------------------

def central_directory(data):
    """Entries of the central directory (using the last end record)."""
    end = bytes(data).rfind(SIG_END)
    count, size, offset = u16(data, end + 10), u32(data, end + 12), u32(data, end + 16)
    entries, at = [], offset
    for _ in range(count):
        assert data[at:at + 4] == SIG_CENTRAL, "central record expected at %d" % at
        flags, method = u16(data, at + 8), u16(data, at + 10)
        crc, csize, usize = struct.unpack_from("<III", data, at + 16)
        n, x, c = u16(data, at + 28), u16(data, at + 30), u16(data, at + 32)
        entries.append({"name": bytes(data[at + 46:at + 46 + n]), "flags": flags, "method": method,
                        "crc": crc, "csize": csize, "usize": usize, "local": u32(data, at + 42),
                        "offset": at})
        at += 46 + n + x + c
    assert at == end and offset + size == end, "central directory does not end at the end record"
    return entries, end


def walk_like_stub(data, start):
    """Reads the archive the way the stub does: from start, driven by the
    signatures and the local headers alone. Returns the local entries and the
    offset of the end record."""
    entries, at = [], start
    while True:
        sig = bytes(data[at:at + 4])
        if sig == SIG_LOCAL:
            flags, method, time, date, crc, csize, usize, n, x = struct.unpack_from("<HHHHIIIHH", data, at + 6)
            entries.append({"offset": at, "name": bytes(data[at + 30:at + 30 + n]), "flags": flags,
                            "method": method, "time": time, "date": date, "crc": crc, "csize": csize,
                            "usize": usize, "data": at + 30 + n + x})
            at += 30 + n + x + csize + (16 if flags & 8 else 0)
        elif sig == SIG_CENTRAL:
            at += 46 + u16(data, at + 28) + u16(data, at + 30) + u16(data, at + 32)
        elif sig == SIG_END:
            return entries, at
        else:
            raise AssertionError("stub walk meets %r at offset %d" % (sig, at))


def entry_payload(data, entry):
    """The uncompressed bytes of a (not encrypted) local entry."""
    raw = bytes(data[entry["data"]:entry["data"] + entry["csize"]])
    if entry["method"] == 8 and entry["csize"]:
        return zlib.decompress(raw, -15)
    return raw


# ---- Patching -------------------------------------------------------------------

def set_config(data, name, value):
    off, fmt = CONFIG_FIELDS[name]
    struct.pack_into(fmt, data, config_offset(data) + off, value)


def refresh_crc(data, force=False):
    """Recomputes stubCrc (when set, or always with force)."""
    if force or read_config(data)["stubCrc"]:
        set_config(data, "stubCrc", stub_crc(data))


def patch_entry(data, change):
    """name@ENTRY=NEW writes NEW (as long as ENTRY) over the entry's name in
    its local and central headers; csize@ENTRY=N sets the compressed size in
    its local header alone (N may be +K or -K, or "back" for 4 GiB less the
    header's length, which a relative seek takes for a step back onto the
    header); namelength@ENTRY=0 makes the local name empty (its bytes are
    then counted as extra field). For cases the builder will not make."""
    what, value = change.split("=", 1)
    field, entry = what.split("@", 1)
    entry = entry.encode("latin-1")
    cfg = read_config(data)
    local = [e for e in walk_like_stub(data, cfg["archiveStart"])[0] if e["name"] == entry]
    assert len(local) == 1, "no single entry %r" % entry
    at = local[0]["offset"]
    if field == "csize":
        if value == "back":
            size = 2**32 - (local[0]["data"] - at)
        else:
            size = local[0]["csize"] + int(value, 0) if value[0] in "+-" else int(value, 0)
        struct.pack_into("<I", data, at + 18, size)
        return
    if field == "namelength":
        assert value == "0", "namelength@ENTRY=0 only"
        n, x = struct.unpack_from("<HH", data, at + 26)
        struct.pack_into("<HH", data, at + 26, 0, n + x)
        return
    new = value.encode("latin-1")
    assert len(new) == len(entry), "a new name as long as the old one"
    data[at + 30:at + 30 + len(new)] = new
    central = [c for c in central_directory(data)[0] if c["name"] == entry]
    for c in central:
        data[c["offset"] + 46:c["offset"] + 46 + len(new)] = new


def field_value(data, text):
    """A number, or a configuration field plus or minus a number."""
    for sign in "+-":
        if sign in text[1:]:
            base, delta = text.split(sign, 1)
            return field_value(data, base) + int(sign + delta, 0)
    if text in CONFIG_FIELDS:
        return read_config(data)[text]
    if text.startswith("."):  # a section: the file offset of its raw data
        for section in Pe(data).sections:
            if section["name"].rstrip(b"\0").decode() == text:
                return section["roff"]
        raise SystemExit("no section %s" % text)
    return int(text, 0)


def main(argv):
    if len(argv) < 2:
        print(__doc__)
        return 2
    path, changes = argv[1], argv[2:]
    with open(path, "rb") as f:
        data = bytearray(f.read())
    force, keep = "--recrc" in changes, "--keep-crc" in changes
    for change in changes:
        if change.startswith("--"):
            continue
        name, value = change.split("=", 1)
        if "@" in name and name.split("@", 1)[0] in ("name", "csize", "namelength"):
            patch_entry(data, change)
            continue
        value = field_value(data, value)
        if name == "entryPoint":
            struct.pack_into("<I", data, Pe(data).entry_point_offset, value)
        elif name == "peChecksum":
            struct.pack_into("<I", data, Pe(data).checksum_offset, value)
        elif name.startswith("xor@"):
            data[field_value(data, name[4:])] ^= value
        else:
            set_config(data, name, value)
    if not keep and "stubCrc=" not in " ".join(changes):
        refresh_crc(data, force)
    with open(path, "wb") as f:
        f.write(data)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
