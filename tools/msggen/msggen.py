#!/usr/bin/env python3
"""Builds the stub's compressed resource data at build time.

The stub carries no string or dialog resources of the operating system's
kind. Its user texts and the templates of its two dialogs travel as one raw
deflate stream (the resource block). At start-up the stub inflates the block
with its own inflater (no zlib in the stub) and finds its entries, which lie
back to back; here, on the build host, zopfli writes the stream.

Inputs:
  - the texts, read from src/resources/message_texts.h (the one place where
    they are written down), entries 0..51, and the texts shown by name
    (kNameText constants, read by languages.code_texts), behind the
    templates;
  - the two dialog templates, described in the data section below and encoded
    as classic in-memory dialog templates (DLGTEMPLATE / DLGITEMTEMPLATE).

Output: one C++ source that defines what src/resources/resource_block.h
declares. The script fails, and so the build fails, when a limit of the stub
is not met (the inflated block must stay below its guard bytes, the template
copy must stay inside the block, the password template inside its buffer),
or when the data would put a ZIP signature or the configuration marker into
the stub's image.

Usage: msggen.py --texts message_texts.h --out resource_data.cpp
"""
import argparse
import re
import struct
import subprocess
import sys
import tempfile
import zlib

import languages
from msggen_text import TOKEN, unescape

# ---------------------------------------------------------------------------
# Limits of the stub (they mirror resource_block.h).
MESSAGE_COUNT = 52          # texts 0..51; entry 52 is the main dialog template
BLOCK_ALLOC = 5619          # the work block and the message table block
BLOCK_LIMIT = 5617          # inflated data must end before the two guard bytes
TEMPLATE_COPY = 1024        # start-up copies this much of the template
PASSWORD_ALLOC = 600        # buffer the password template inflates into
OEM_CODEPAGE = "cp437"      # the texts are stored in the OEM code page

# Byte sequences that must never appear in the stub's image: the complete ZIP
# signatures (the stub assembles them at run time) and the configuration
# block's marker (the stub CRC test finds the block by its first occurrence).
FORBIDDEN = [b"PK\x03\x04", b"PK\x01\x02", b"PK\x05\x06", b"PK\x07\x08", b"PK00",
             b"QRV\x01sfx\x02"]

# ---------------------------------------------------------------------------
# Dialog templates. Styles, positions and sizes are in dialog units of the
# template's font; control classes are the predefined atoms except the
# progress meter, whose class the stub registers by name.
BUTTON, EDIT, STATIC = 0x0080, 0x0081, 0x0082
DIALOG_STYLE = 0x90C800C4   # popup, visible, caption, sysmenu, modal frame, setfont, 3-D look

MAIN_DIALOG = {
    "style": DIALOG_STYLE, "rect": (94, 23, 230, 114), "title": "",
    "font": (8, "MS Sans Serif"),
    "items": [
        # id, class, text, style, (x, y, cx, cy)
        (101, STATIC, "", 0x50020080, (6, 6, 162, 24)),
        (105, STATIC, "Unzip to &folder: ", 0x50020000, (6, 32, 74, 8)),
        (106, EDIT, "", 0x50810080, (6, 40, 108, 12)),
        (115, BUTTON, "&Browse...", 0x50010000, (118, 39, 50, 14)),
        (102, BUTTON, "&Overwrite files without prompting", 0x50010003, (6, 56, 161, 10)),
        (1, BUTTON, "&Unzip", 0x50010001, (174, 6, 50, 14)),
        (113, BUTTON, "Run &Sorvex", 0x50010000, (174, 24, 50, 14)),
        (2, BUTTON, "&Close", 0x50010000, (174, 42, 50, 14)),
        (112, BUTTON, "&About", 0x50010000, (174, 60, 50, 14)),
        (104, BUTTON, "&Help", 0x50010000, (174, 78, 50, 14)),
        (109, STATIC, "", 0x50020081, (0, 101, 230, 8)),
        (201, "Meter", "", 0x50800000, (6, 98, 218, 12)),
    ],
}

PASSWORD_DIALOG = {
    "style": DIALOG_STYLE, "rect": (71, 71, 186, 76),
    "title": "Sorvex Self-Extractor - Password",
    "font": (8, "MS Sans Serif"),
    "items": [
        (401, STATIC,
         "This self-extracting Zip file is password protected.\n\nPlease type the &password:",
         0x50020000, (6, 6, 174, 24)),
        (402, EDIT, "", 0x508100A0, (6, 38, 174, 12)),
        (1, BUTTON, "OK", 0x50010001, (35, 56, 50, 14)),
        (2, BUTTON, "Cancel", 0x50010000, (101, 56, 50, 14)),
    ],
}


# The names under which a language file translates the dialogs' texts, by
# control id (0: the dialog's caption). Controls that show no fixed text
# have none.
MAIN_DIALOG_KEYS = {
    105: "DLG_FOLDER_LABEL", 115: "DLG_BROWSE", 102: "DLG_OVERWRITE", 1: "DLG_UNZIP",
    113: "DLG_RUN", 2: "DLG_CLOSE", 112: "DLG_ABOUT", 104: "DLG_HELP",
}
PASSWORD_DIALOG_KEYS = {0: "PWD_TITLE", 401: "PWD_PROMPT", 1: "PWD_OK", 2: "PWD_CANCEL"}
DIALOGS = [("Main", MAIN_DIALOG, MAIN_DIALOG_KEYS), ("Password", PASSWORD_DIALOG, PASSWORD_DIALOG_KEYS)]


def utf16z(text):
    """A NUL-terminated UTF-16LE string, as templates hold them."""
    return text.encode("utf-16-le") + b"\0\0"


def align(buf, n):
    while len(buf) % n:
        buf += b"\0"


def encode_dialog(d):
    """Classic DLGTEMPLATE: header, menu, class, title, font; then one
    DWORD-aligned DLGITEMTEMPLATE per control with its class (atom or name),
    its text and an empty creation-data word. Offsets inside the template are
    aligned relative to its start; the stub copies it to an aligned block."""
    x, y, cx, cy = d["rect"]
    out = bytearray(struct.pack("<IIHhhhh", d["style"], 0, len(d["items"]), x, y, cx, cy))
    out += b"\0\0"  # no menu
    out += b"\0\0"  # the predefined dialog class
    out += utf16z(d["title"])
    points, face = d["font"]
    out += struct.pack("<H", points) + utf16z(face)
    for ident, cls, text, style, (x, y, cx, cy) in d["items"]:
        align(out, 4)
        out += struct.pack("<IIhhhhH", style, 0, x, y, cx, cy, ident)
        out += struct.pack("<HH", 0xFFFF, cls) if isinstance(cls, int) else utf16z(cls)
        out += utf16z(text)
        out += b"\0\0"  # no creation data
    return bytes(out)


# ---------------------------------------------------------------------------
# Reading the texts from the C++ header.

NAME_COMMENT = re.compile(r"/\* (\d+) (MSG_[A-Z0-9_]+) \*/")


def read_names(path):
    """The message names written in the comments of kMessageTexts
    (/* index NAME */), as (index, name) pairs in order."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    pairs = [(int(n), name) for n, name in NAME_COMMENT.findall(source[source.index("kMessageTexts"):])]
    names = [name for _, name in pairs]
    if len(set(names)) != len(names):
        raise ValueError("a message name is given twice")
    if any(n >= MESSAGE_COUNT for n, _ in pairs):
        raise ValueError("a message name is given to an index past the table")
    return pairs


def ids_header(pairs, entries, template_size, password_size):
    lines = [
        "// Generated by tools/msggen/msggen.py from src/resources/message_texts.h.",
        "// Do not edit: name a message there, in its comment.",
        "#pragma once",
        "",
        "enum MessageId {",
    ]
    lines += ["  %s = %d," % (name, n) for n, name in pairs]
    lines += ["  MSG_DIALOG_TEMPLATE = %d,  // the main dialog template, after the texts" % MESSAGE_COUNT,
              "  MSG_PASSWORD_TEMPLATE = %d,  // the password dialog template" % (MESSAGE_COUNT + 1), "};", "",
              "enum {",
              "  RESOURCE_ENTRY_COUNT = %d,  // the texts, the templates, the texts shown by name" % entries,
              "  MAIN_TEMPLATE_SIZE = %d,    // bytes of the main dialog template" % template_size,
              "  PASSWORD_TEMPLATE_SIZE = %d,  // bytes of the password dialog template" % password_size,
              "};", ""]
    return "\n".join(lines)


def read_texts(path):
    """The initializer of kMessageTexts: each element is one or more adjacent
    string literals (concatenated, as the compiler does)."""
    with open(path, encoding="utf-8") as f:
        source = f.read()
    start = source.index("kMessageTexts")
    tokens = [t for t in TOKEN.findall(source[start:]) if not t.startswith(("/*", "//"))]
    i = tokens.index("{") + 1
    texts, current = [], None
    while tokens[i] != "}":
        t = tokens[i]
        if t.startswith('"'):
            current = (current or "") + unescape(t)
        elif t == ",":
            if current is None:
                raise ValueError("empty element in kMessageTexts")
            texts.append(current)
            current = None
        else:
            raise ValueError("unexpected token %r in kMessageTexts" % t)
        i += 1
    if current is not None:
        texts.append(current)
    if len(texts) != MESSAGE_COUNT:
        raise ValueError("kMessageTexts has %d texts, expected %d" % (len(texts), MESSAGE_COUNT))
    return texts


# ---------------------------------------------------------------------------

def raw_deflate(data):
    """The smallest raw deflate stream of data that we know how to make:
    zopfli's (its default 15 iterations), as the stub's bytes count."""
    with tempfile.NamedTemporaryFile() as f:  # zopfli reads no pipe
        f.write(data)
        f.flush()
        try:
            packed = subprocess.run(["zopfli", "--deflate", "-c", f.name], capture_output=True, check=True).stdout
        except (OSError, subprocess.CalledProcessError) as e:
            raise ValueError("zopfli failed (make setup installs it): %s" % e)
    if zlib.decompress(packed, -15) != data:
        raise ValueError("deflate round trip failed")
    return packed


def c_bytes(name, data):
    lines = ["extern const uint8_t %s[%d] = {" % (name, len(data))]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02x" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    return "\n".join(lines)


def build(texts, code=()):
    """The offsets and the block: the message texts, the main dialog
    template (entry 52), the password dialog template (entry 53) and the
    texts shown by name; and the block's raw deflate stream."""
    entries = []
    for n, text in enumerate(texts):
        b = text.encode(OEM_CODEPAGE)
        if b"\0" in b:
            raise ValueError("text %d holds a NUL" % n)
        entries.append(b + b"\0")
    main = encode_dialog(MAIN_DIALOG)
    password = encode_dialog(PASSWORD_DIALOG)
    if len(password) > PASSWORD_ALLOC:
        raise ValueError("password template is %d bytes; the buffer is %d"
                         % (len(password), PASSWORD_ALLOC))
    entries += [main, password]
    for key, text in code:
        if any(not (32 <= ord(c) < 127 or c in "\n\t") for c in text):
            raise ValueError("%s is not printable ASCII" % key)
        entries.append(text.encode("ascii") + b"\0")
    offsets, pos = [], 0
    for b in entries:
        offsets.append(pos)
        pos += len(b)
    block = b"".join(entries)
    if len(block) > BLOCK_LIMIT:
        raise ValueError("inflated block is %d bytes; the limit is %d" % (len(block), BLOCK_LIMIT))
    if offsets[MESSAGE_COUNT] + TEMPLATE_COPY > BLOCK_ALLOC:
        raise ValueError("the %d-byte template copy from offset %d leaves the block"
                         % (TEMPLATE_COPY, offsets[MESSAGE_COUNT]))
    return offsets, block, main, password, raw_deflate(block)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--texts", required=True, help="message_texts.h")
    parser.add_argument("--out", required=True, help="C++ source to write")
    parser.add_argument("--ids", required=True, help="C++ header with the message names to write")
    parser.add_argument("--languages", nargs="*", default=[], help="the language files (xx.txt)")
    parser.add_argument("--code-texts", nargs="*", default=[],
                        help="C++ sources whose kNameText constants the languages translate")
    parser.add_argument("--language-ids", help="C++ header with the names of the other texts to write")
    parser.add_argument("--language-data", help="C++ source with the languages' tables to write")
    args = parser.parse_args()
    try:
        code = languages.code_texts(args.code_texts)
        offsets, block, main_tpl, password, packed = build(read_texts(args.texts), code)
        ids = ids_header(read_names(args.texts), len(offsets), len(main_tpl), len(password))
        table = b"".join(struct.pack("<H", o) for o in offsets)
        for image_bytes in (table, packed):
            for bad in FORBIDDEN:
                if bad in image_bytes:
                    raise ValueError("generated data holds the sequence %r" % bad)
        if args.language_ids:
            texts = read_texts(args.texts)
            rows = languages.english(read_names(args.texts), texts, DIALOGS, code)
            count = max(index for index, _, _ in rows) + 1
            tables = []
            for path in sorted(args.languages):
                header, pairs = languages.read_language(path)
                tables.append((header, pairs, languages.pack(rows, pairs, count)))
            write_text(args.language_ids, languages.ids_header(rows, MESSAGE_COUNT, DIALOGS))
            write_text(args.language_data, languages.data_source(rows, tables))
    except ValueError as e:
        print("msggen: %s" % e, file=sys.stderr)
        return 1
    source = "\n".join([
        "// Generated by tools/msggen/msggen.py from src/resources/message_texts.h",
        "// and the dialog templates described in the generator. Do not edit.",
        "//",
        "// Resource block: %d texts (%d bytes), the main and the password dialog"
        % (MESSAGE_COUNT, offsets[MESSAGE_COUNT]),
        "// templates (%d and %d bytes) and %d texts shown by name,"
        % (len(main_tpl), len(password), len(code)),
        "// %d bytes inflated, %d bytes of raw deflate." % (len(block), len(packed)),
        '#include "resources/resource_block.h"',
        "",
        "extern const uint16_t kMessageOffsets[%d] = {" % len(offsets),
        "    " + ", ".join(str(o) for o in offsets) + ",",
        "};",
        "",
        c_bytes("kResourceBlock", packed),
        "extern const int32_t kResourceBlockSize = %d;" % len(packed),
        "extern const int32_t kResourceBlockInflatedSize = %d;" % len(block),
        "",
    ])
    write_text(args.out, source)
    write_text(args.ids, ids)
    return 0


def write_text(path, text):
    """Writes text unless the file holds it already: a header that stays the
    same keeps its time, and what includes it is not compiled again."""
    try:
        with open(path, encoding="ascii", newline="\n") as f:
            if f.read() == text:
                return
    except OSError:
        pass
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text)


if __name__ == "__main__":
    sys.exit(main())
