// builder/zip: reading and writing ZIP archives, entry names included.
//
// Entry names and header texts as text: which names are marked as UTF-8, how a self-extractor
// on each Windows code page will write them, and how the builder shows them.
#pragma once

#include <string>
#include <vector>

#include "zip/zip_model.h"

enum { ZIP_FLAG_UTF8 = 0x0800 };

// True when bytes are well-formed UTF-8 (no overlong forms, no surrogates).
bool IsUtf8(const std::string& bytes);

// The entry's name as UTF-8 when the self-extractor will take it as such:
// flag bit 11, or a Unicode Path field (0x7075, version 1) in the local extra
// field whose CRC-32 matches the stored name (a field in the central record
// only does not count: the self-extractor reads the local header). Empty
// when the name is not marked (and then taken as bytes of the ANSI code
// page).
std::string MarkedName(const ZipEntry& e);

// The Windows ANSI code pages: 874, 932, 936, 949, 950, 1250-1258.
const std::vector<unsigned>& WindowsCodePages();

// The name a self-extractor writes for the UTF-8 name on a system whose ANSI
// code page is codePage; *replaced tells whether a character became '_'.
std::string NameInCodePage(const std::string& utf8, unsigned codePage, bool* replaced);

// Text in Windows code page codePage as UTF-8, to be shown on this system.
std::string CodePageTextAsUtf8(const std::string& text, unsigned codePage);

// A text given in UTF-8 as Windows code page codePage stores it (the
// self-extractor shows its header texts in the system's ANSI code page).
// Throws BuildError naming option when the text is not UTF-8 or holds a
// character the code page lacks.
std::string TextInCodePage(const std::string& utf8, unsigned codePage, const char* option);

// The OEM code page that DOS and Windows tools store unmarked names in, as
// ZIP's own note prescribes (IBM PC code page 437).
enum { DOS_NAME_CODE_PAGE = 437 };

// Unmarked names with bytes above ASCII, in entries made on MS-DOS or
// Windows (the "made by" host 0, 11 or 14), are in an OEM code page, while
// the self-extractor takes unmarked names in the system's ANSI code page:
// converts each from codePage to UTF-8 and marks it (flag bit 11). Returns
// how many names it converted. Throws BuildError when iconv lacks the code
// page.
size_t ConvertOemNames(ZipArchive& archive, unsigned codePage);

// The name for listings and messages: a marked name decoded, an unmarked
// one with bytes above 0x7E (and control characters) as \xNN.
std::string ShownName(const ZipEntry& e);
