// The languages a self-extractor carries, and the block they travel in.
#include "command/languages.h"

#include <string.h>

#include <set>

#include "format/byte_order.h"
#include "format/language_block.h"
#include "io/build_error.h"
#include "resources/language_data.h"

static const char kEnglish[] = "en";
// English's own entry: its ids are never matched (its table is the stub's,
// the fallback for every language the block lacks).
static const uint16_t kEnglishCodePage = 1252;

// "en" always comes first, followed by the generated sources in their table order.
std::vector<std::string> KnownLanguageTags() {
  std::vector<std::string> tags{kEnglish};
  for (size_t i = 0; i < kLanguageSourceCount; i++) tags.push_back(kLanguageSources[i].tag);
  return tags;
}

// A linear search by tag; returns nullptr when no generated source has the tag.
static const LanguageSource* FindSource(const std::string& tag) {
  for (size_t i = 0; i < kLanguageSourceCount; i++)
    if (tag == kLanguageSources[i].tag) return &kLanguageSources[i];
  return nullptr;
}

static std::string KnownList() {
  std::string list;
  for (const std::string& tag : KnownLanguageTags()) list += (list.empty() ? "" : ",") + tag;
  return list;
}

// Walks the value one comma at a time: "de,fr" yields de (up to the comma at index 2), then fr (up
// to the end). An empty value, a doubled comma or a trailing comma each produce an empty tag and
// throw.
std::vector<std::string> ParseLanguageList(const std::string& value) {
  std::vector<std::string> tags;
  std::set<std::string> seen;
  size_t start = 0;
  while (true) {
    size_t comma = value.find(',', start);
    std::string tag = value.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (tag.empty())
      throw BuildError("--languages takes tags separated by commas, such as de,fr (known: " + KnownList() + ")");
    if (tag != kEnglish && !FindSource(tag))
      throw BuildError("--languages: no language " + tag + " (known: " + KnownList() + ")");
    if (!seen.insert(tag).second) throw BuildError("--languages names " + tag + " twice");
    tags.push_back(tag);
    if (comma == std::string::npos) return tags;
    start = comma + 1;
  }
}

// Fills one entry in place, in a block already sized and zeroed. strncpy copies at most
// LANGUAGE_TAG_SIZE - 1 bytes, so the last tag byte stays zero; a null ids writes zeros.
static void AppendEntry(std::string& block, size_t at, const char* tag, const uint16_t* ids, uint16_t codePage,
                        uint16_t flags, uint32_t offset, uint32_t size) {
  uint8_t* e = (uint8_t*)&block[at];
  strncpy((char*)e + LANGENT_TAG, tag, LANGUAGE_TAG_SIZE - 1);
  for (int i = 0; i < LANGUAGE_ID_COUNT; i++) WriteLe16(e + LANGENT_IDS + 2 * i, ids ? ids[i] : 0);
  WriteLe16(e + LANGENT_CODE_PAGE, codePage);
  WriteLe16(e + LANGENT_FLAGS, flags);
  WriteLe32(e + LANGENT_OFFSET, offset);
  WriteLe32(e + LANGENT_SIZE, size);
}

// Expects tags already checked by ParseLanguageList, because each non-English tag is looked up and
// its source used directly.
std::string LanguageBlock(const std::vector<std::string>& tags) {
  std::vector<const LanguageSource*> sources;
  for (const std::string& tag : tags)
    if (tag != kEnglish) sources.push_back(FindSource(tag));
  if (sources.empty()) return "";
  // count includes English's entry, which always comes first and has no table (offset and size are
  // 0).
  const size_t count = sources.size() + 1;
  std::string block(LANGUAGE_HEAD_SIZE + count * LANGUAGE_ENTRY_SIZE, '\0');
  WriteLe16((uint8_t*)&block[0], (uint16_t)count);
  AppendEntry(block, LANGUAGE_HEAD_SIZE, kEnglish, nullptr, kEnglishCodePage, 0, 0, 0);
  for (size_t i = 0; i < sources.size(); i++) {
    const LanguageSource* s = sources[i];
    // Each table's offset is the block's size just before the table is appended, so offsets count
    // from the block's start. For de,fr, de's table starts at LANGUAGE_HEAD_SIZE + 3 *
    // LANGUAGE_ENTRY_SIZE, and fr's follows it.
    AppendEntry(block, LANGUAGE_HEAD_SIZE + (i + 1) * LANGUAGE_ENTRY_SIZE, s->tag, s->ids, s->codePage,
                s->rightToLeft ? LANGUAGE_RTL : 0, (uint32_t)block.size(), (uint32_t)s->tableSize);
    block.append((const char*)s->table, s->tableSize);
  }
  return block;
}

std::vector<std::string> LanguagesInFile(const uint8_t* file, uint64_t offset, uint64_t end, std::string* problem) {
  std::vector<std::string> tags;
  problem->clear();
  // Three bounds are checked in order against end: the head, then the count (at most
  // LANGUAGE_LIMIT) with its entries, then each table. Any failure returns no tags.
  if (offset + LANGUAGE_HEAD_SIZE > end) {
    *problem = "the language block runs past archiveStart";
    return tags;
  }
  const uint16_t count = ReadLe16(file + offset);
  if (count > LANGUAGE_LIMIT || offset + LANGUAGE_HEAD_SIZE + (uint64_t)count * LANGUAGE_ENTRY_SIZE > end) {
    *problem = "the language block's entries run past archiveStart";
    return tags;
  }
  for (uint16_t i = 0; i < count; i++) {
    const uint8_t* e = file + offset + LANGUAGE_HEAD_SIZE + i * LANGUAGE_ENTRY_SIZE;
    // Table offsets are relative to the block's start, as LanguageBlock writes them; the sum is
    // 64-bit because offset is.
    if (offset + ReadLe32(e + LANGENT_OFFSET) + ReadLe32(e + LANGENT_SIZE) > end) {
      tags.clear();
      *problem = "a language table runs past archiveStart";
      return tags;
    }
    // strnlen keeps the read inside the tag field even when a tag fills it with no terminator.
    tags.push_back(std::string((const char*)e + LANGENT_TAG, strnlen((const char*)e + LANGENT_TAG, LANGUAGE_TAG_SIZE)));
  }
  return tags;
}
