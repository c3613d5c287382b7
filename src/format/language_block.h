// The language block: the user texts in other languages, which the builder
// writes into a self-extractor between the header text and the archive, and
// the stub reads the one table it needs from. SfxConfig.languagesOffset
// names its file offset (0: the file speaks English only). It lies before
// archiveStart, so the stub CRC covers it. Integers are little-endian.
//
//   uint16 count, uint16 0
//   count entries of LANGUAGE_ENTRY_SIZE bytes:
//     char tag[8]      "de", "pt-BR", NUL-padded
//     uint16 ids[4]    user interface language ids; a primary language
//                      alone (sublanguage 0) stands for all of its own
//     uint16 codePage  the language's ANSI code page
//     uint16 flags     LANGUAGE_RTL
//     uint32 offset    of its table, from the block's start; size 0: English,
//     uint32 size      whose table is the stub's own
//
// A table: uint16 n, then n uint16 offsets from the table's start (0: no
// text, the stub keeps English), then the NUL-terminated UTF-8 texts.
// Indexes 0..51 are the message table's; language_ids.h names the others.
#pragma once

enum {
  LANGUAGE_TAG_SIZE = 8,
  LANGUAGE_ID_COUNT = 4,
  LANGUAGE_ENTRY_SIZE = 28,
  LANGUAGE_HEAD_SIZE = 4,
  LANGUAGE_LIMIT = 32,           // languages in a block
  LANGUAGE_TABLE_LIMIT = 65535,  // bytes in a table
  LANGUAGE_RTL = 1,
  // Entry fields.
  LANGENT_TAG = 0,
  LANGENT_IDS = 8,
  LANGENT_CODE_PAGE = 16,
  LANGENT_FLAGS = 18,
  LANGENT_OFFSET = 20,
  LANGENT_SIZE = 24,
};
