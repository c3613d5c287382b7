"""The user texts in every language: one readable source file per language
(src/resources/languages/xx.txt), read and packed into the tables that the
builder writes into a self-extractor and the stub reads back.

English is not one of those files: its texts are the ones the stub carries
(message_texts.h, the dialog templates described in msggen.py, and the few
texts the code keeps outside the table, `const char kNameText[] = "...";`).
A language file gives, under the English text's name, its translation:

    # comment
    tag = de                 the code that -lang and --languages take
    name = Deutsch           the language's own name, for --list
    ids = 0x07               GetUserDefaultUILanguage values it answers:
                             a primary language alone (0x07) takes every
                             sublanguage, a full id (0x0416) only that one
    code-page = 1252         its Windows ANSI code page
    direction = ltr          or rtl
    MSG_PROMPT = "Um alle Dateien ..."
        "... more of the same text"

Texts are C string literals (escapes as in C); adjacent literals join.

The packed table of one language: a little-endian uint16 count of texts,
count uint16 offsets (0: no translation, the stub keeps English), and the
NUL-terminated UTF-8 texts. Its indexes are the message table's (0..51) and
after them the other texts, in the order of extra_keys().
"""
import re

from msggen_text import TOKEN, unescape

HEADER_KEYS = ("tag", "name", "ids", "code-page", "direction")
PLACEHOLDER = re.compile(r"%[-+ #0]*[0-9]*(?:\.[0-9]+)?(?:l|h)?[a-zA-Z%]")
CODE_TEXT = re.compile(r'const char (k[A-Za-z0-9]+Text)\[\]\s*=\s*((?:"(?:[^"\\\n]|\\.)*"\s*)+);')
TABLE_LIMIT = 0xFFFF  # offsets are 16 bits
# The message slots that hold command-line keywords or names, never
# translated: they are matched against what the user types.
KEYWORDS = ("MSG_NOAUTO", "MSG_AUTO", "MSG_TEMP")


def code_texts(paths):
    """English texts the code keeps outside the table, by constant name, as
    TEXT_<NAME> keys (kInstallText -> TEXT_INSTALL)."""
    found = []
    for path in paths:
        with open(path, encoding="utf-8") as f:
            source = f.read()
        for name, literals in CODE_TEXT.findall(source):
            words = re.findall(r"[A-Z][a-z0-9]*", name[1:-4])
            key = "TEXT_" + "_".join(w.upper() for w in words)
            text = "".join(unescape(t) for t in re.findall(r'"(?:[^"\\\n]|\\.)*"', literals))
            found.append((key, text))
    keys = [k for k, _ in found]
    if len(set(keys)) != len(keys):
        raise ValueError("a text constant is defined twice: %s" % keys)
    return found


def dialog_texts(dialogs):
    """(key, English text, dialog, control id) of every control text the
    dialogs' templates hold that a language translates; control id 0 is the
    dialog's caption."""
    out = []
    for dialog_name, d, keys in dialogs:
        if 0 in keys:
            out.append((keys[0], d["title"], dialog_name, 0))
        for item in d["items"]:
            if item[0] in keys:
                out.append((keys[item[0]], item[2], dialog_name, item[0]))
    return out


def english(message_pairs, texts, dialogs, code):
    """Every English text that a language translates: (index, key, text)."""
    rows = [(n, name, texts[n]) for n, name in message_pairs if name not in KEYWORDS]
    index = len(texts)
    for key, text, _, _ in dialog_texts(dialogs):
        rows.append((index, key, text))
        index += 1
    for key, text in code:
        rows.append((index, key, text))
        index += 1
    return rows


def read_language(path):
    """The header fields and the (key, text) pairs of one language file,
    in the order written; every key as written, unknown ones included."""
    with open(path, encoding="utf-8") as f:
        lines = f.read().split("\n")
    header, pairs, key, parts = {}, [], None, []

    def close():
        if key is not None:
            if not parts:
                raise ValueError("%s: %s has no text" % (path, key))
            pairs.append((key, "".join(parts)))

    for number, line in enumerate(lines, 1):
        stripped = line.strip()
        if not stripped or stripped.startswith("#"):
            continue
        if stripped.startswith('"'):
            if key is None:
                raise ValueError("%s:%d: text without a name" % (path, number))
            parts += [unescape(t) for t in TOKEN.findall(stripped) if t.startswith('"')]
            continue
        name, sep, value = stripped.partition("=")
        if not sep:
            raise ValueError("%s:%d: expected NAME = \"text\"" % (path, number))
        name, value = name.strip(), value.strip()
        if name in HEADER_KEYS:
            header[name] = value
            continue
        close()
        key = name
        parts = [unescape(t) for t in TOKEN.findall(value) if t.startswith('"')]
    close()
    for field in HEADER_KEYS:
        if field not in header:
            raise ValueError("%s: no %s" % (path, field))
    if header["direction"] not in ("ltr", "rtl"):
        raise ValueError("%s: direction is ltr or rtl" % path)
    header["ids"] = [int(v, 16) for v in header["ids"].split(",")]
    header["code-page"] = int(header["code-page"])
    return header, pairs


def pack(rows, pairs, count):
    """The packed table of one language: a translation for each English row
    that has one; a text the language lacks keeps offset 0."""
    given = dict(pairs)
    texts = [None] * count
    for index, key, _ in rows:
        if key in given:
            texts[index] = given[key].encode("utf-8")
    out = bytearray(b"\0\0" * (count + 1))
    out[0:2] = count.to_bytes(2, "little")
    for index, text in enumerate(texts):
        if text is None:
            continue
        if b"\0" in text:
            raise ValueError("a text holds a NUL")
        out[2 + 2 * index:4 + 2 * index] = len(out).to_bytes(2, "little")
        out += text + b"\0"
    if len(out) > TABLE_LIMIT:
        raise ValueError("a language table takes %d bytes; at most %d fit" % (len(out), TABLE_LIMIT))
    return bytes(out)


# ---------------------------------------------------------------------------
# Generated C++.

def c_string(text):
    """A C++ literal of the UTF-8 bytes of text: octal escapes for every
    byte outside printable ASCII (an octal escape ends after three digits,
    unlike \\x, so no following character is taken into it)."""
    out = []
    for b in text.encode("utf-8"):
        c = chr(b)
        if c in "\\\"":
            out.append("\\" + c)
        elif 32 <= b < 127 and c != "?":
            out.append(c)
        else:
            out.append("\\%03o" % b)
    return '"' + "".join(out) + '"'


def ids_header(rows, message_count, dialogs):
    """The names of the texts after the message table, the size of a
    language table, and which control of which dialog shows which text."""
    lines = [
        "// Generated by tools/msggen/msggen.py from the dialog templates and the",
        "// texts the code keeps outside the message table. Do not edit.",
        "#pragma once",
        "",
        "#include <stdint.h>",
        "",
        "// Indexes of a language table past the message table's 0..%d." % (message_count - 1),
        "enum LanguageTextId {",
    ]
    lines += ["  %s = %d," % (key, index) for index, key, _ in rows if index >= message_count]
    count = max(index for index, _, _ in rows) + 1
    named = [index for index, key, _ in rows if key.startswith("TEXT_")]
    if named != list(range(named[0], count)):
        raise ValueError("the texts shown by name are not the last of the table")
    lines += ["  LANGUAGE_TEXT_COUNT = %d," % count,
              "  // The texts shown by name are the last; in the resource block they",
              "  // follow the main dialog template, in the same order.",
              "  FIRST_NAMED_TEXT = %d," % named[0], "};", ""]
    for dialog_name, _, _ in dialogs:
        pairs = [(ident, key) for key, _, name, ident in dialog_texts(dialogs) if name == dialog_name]
        lines.append("// The %s dialog's texts: control id (0: the caption), text." % dialog_name.lower())
        lines.append("enum { %s_DIALOG_TEXT_COUNT = %d };" % (dialog_name.upper(), len(pairs)))
        lines.append("static const uint16_t k%sDialogTexts[%d][2] = {" % (dialog_name, len(pairs)))
        lines += ["    {%d, %s}," % (ident, key) for ident, key in pairs]
        lines += ["};", ""]
    return "\n".join(lines)


def data_source(rows, languages):
    """The languages for the builder and the native tests: English's rows,
    and per language its file's header, its pairs as written (the tests look
    for missing and extra ones) and its packed table."""
    index_of = {key: index for index, key, _ in rows}
    lines = [
        "// Generated by tools/msggen/msggen.py from src/resources/languages. Do not edit.",
        '#include "resources/language_data.h"',
        "",
        "static const LanguageText kEnglishRows[] = {",
    ]
    lines += ["    {%d, %s, %s}," % (i, c_string(k), c_string(t)) for i, k, t in rows]
    lines += ["};", "const LanguageText* const kEnglishTexts = kEnglishRows;",
              "const size_t kEnglishTextCount = %d;" % len(rows), ""]
    for header, pairs, table in languages:
        tag = header["tag"].replace("-", "_")
        lines.append("static const LanguageText kTexts_%s[] = {" % tag)
        lines += ["    {%d, %s, %s}," % (index_of.get(k, -1), c_string(k), c_string(t)) for k, t in pairs]
        lines.append("};")
        lines.append("static const uint8_t kTable_%s[] = {" % tag)
        for i in range(0, len(table), 24):
            lines.append("    " + ", ".join(str(b) for b in table[i:i + 24]) + ",")
        lines += ["};", ""]
    lines.append("static const LanguageSource kSources[] = {")
    for header, pairs, table in languages:
        tag = header["tag"].replace("-", "_")
        ids = (header["ids"] + [0, 0, 0, 0])[:4]
        lines.append("    {%s, %s, {%s}, %d, %s, kTexts_%s, %d, kTable_%s, %d}," % (
            c_string(header["tag"]), c_string(header["name"]), ", ".join("0x%04x" % i for i in ids),
            header["code-page"], "true" if header["direction"] == "rtl" else "false", tag, len(pairs), tag,
            len(table)))
    lines += ["};", "const LanguageSource* const kLanguageSources = kSources;",
              "const size_t kLanguageSourceCount = %d;" % len(languages), ""]
    return "\n".join(lines)
