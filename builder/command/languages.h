// builder/command: the languages a self-extractor carries (--languages,
// --list) and the language block they travel in (format/language_block.h).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>
#include <vector>

// Every language the builder knows, by tag: "en" first, then the generated
// tables' (src/resources/languages).
std::vector<std::string> KnownLanguageTags();

// The tags of a --languages value ("de,fr,ja"), checked: each known, none
// twice, none empty. Throws BuildError naming the known tags.
std::vector<std::string> ParseLanguageList(const std::string& value);

// The block for these tags. English needs no table of its own (the stub's
// is English), so tags that name English alone give an empty block: the
// file is then English-only, as files were before. Otherwise the block
// lists English first and then the others, each with its table.
std::string LanguageBlock(const std::vector<std::string>& tags);

// The tags a block in a finished file names, in order; problem is set (and
// the list empty) when the block is not whole or runs past end.
std::vector<std::string> LanguagesInFile(const uint8_t* file, uint64_t offset, uint64_t end, std::string* problem);
