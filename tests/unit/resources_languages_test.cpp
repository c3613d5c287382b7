// The languages' tables as the generator made them from
// src/resources/languages: every English text translated, nothing missing,
// nothing extra, the same printf placeholders in the same order, and each
// packed table holding exactly the texts of its file.
#include <string.h>

#include <set>
#include <string>
#include <vector>

#include "format/language_block.h"
#include "resources/language_data.h"
#include "resources/language_ids.h"
#include "resources/message_ids.h"
#include "resources/message_texts.h"
#include "test_support.h"

namespace {

// The printf conversions of a text in order ("%s", "%08lx", "%%", "%.400s").
std::vector<std::string> Placeholders(const std::string& text) {
  std::vector<std::string> found;
  for (size_t i = 0; i < text.size(); i++) {
    if (text[i] != '%') continue;
    size_t end = i + 1;
    while (end < text.size() && strchr("-+ #0123456789.lh", text[end])) end++;
    found.push_back(text.substr(i, end - i + 1));
    i = end;
  }
  return found;
}

std::string Joined(const std::vector<std::string>& parts) {
  std::string out;
  for (const std::string& p : parts) out += p + " ";
  return out;
}

uint16_t Le16(const uint8_t* p) { return (uint16_t)(p[0] | p[1] << 8); }

TEST(LanguageTables, TheLanguagesAskedForAreThere) {
  std::set<std::string> tags;
  for (size_t i = 0; i < kLanguageSourceCount; i++) tags.insert(kLanguageSources[i].tag);
  EXPECT_EQ(tags, (std::set<std::string>{"ar", "de", "es", "fr", "he", "it", "ja", "ko", "nl", "pl", "pt-BR", "ru",
                                         "tr", "zh-CN", "zh-TW"}));
  EXPECT_LE(kLanguageSourceCount + 1, (size_t)LANGUAGE_LIMIT);
}

TEST(LanguageTables, EnglishRowsAreTheStubsTexts) {
  // The message slots among them are the message table's own texts, and
  // the keywords are not among them: they are matched as typed.
  size_t messages = 0;
  for (size_t i = 0; i < kEnglishTextCount; i++) {
    const LanguageText& row = kEnglishTexts[i];
    ASSERT_LT(row.index, LANGUAGE_TEXT_COUNT);
    if (row.index < MESSAGE_COUNT) {
      EXPECT_STREQ(row.text, kMessageTexts[row.index]) << row.key;
      messages++;
    }
    EXPECT_NE(row.index, MSG_AUTO);
    EXPECT_NE(row.index, MSG_NOAUTO);
    EXPECT_NE(row.index, MSG_TEMP);
  }
  EXPECT_GE(messages, 30u);
  EXPECT_EQ(kEnglishTexts[kEnglishTextCount - 1].index, LANGUAGE_TEXT_COUNT - 1);
}

// Every language: each English text has exactly one translation with the
// same placeholders in the same order, and no name is one English lacks.
TEST(LanguageTables, EveryTextTranslatedWithTheSamePlaceholders) {
  for (size_t l = 0; l < kLanguageSourceCount; l++) {
    const LanguageSource& lang = kLanguageSources[l];
    SCOPED_TRACE(lang.tag);
    std::set<std::string> seen;
    for (size_t t = 0; t < lang.textCount; t++) {
      const LanguageText& text = lang.texts[t];
      EXPECT_NE(text.index, -1) << lang.tag << ": " << text.key << " is no English text's name";
      EXPECT_TRUE(seen.insert(text.key).second) << lang.tag << ": " << text.key << " is given twice";
      EXPECT_STRNE(text.text, "") << lang.tag << ": " << text.key << " is empty";
    }
    for (size_t e = 0; e < kEnglishTextCount; e++) {
      const LanguageText& english = kEnglishTexts[e];
      const LanguageText* found = nullptr;
      for (size_t t = 0; t < lang.textCount; t++)
        if (strcmp(lang.texts[t].key, english.key) == 0) found = &lang.texts[t];
      if (!found) {
        ADD_FAILURE() << lang.tag << ": " << english.key << " is missing";
        continue;
      }
      EXPECT_EQ(Joined(Placeholders(found->text)), Joined(Placeholders(english.text)))
          << lang.tag << ": " << english.key << " has other placeholders than English: " << found->text;
    }
  }
}

// The packed table holds each text at its index, and no other.
TEST(LanguageTables, PackedTableHoldsTheFilesTexts) {
  for (size_t l = 0; l < kLanguageSourceCount; l++) {
    const LanguageSource& lang = kLanguageSources[l];
    SCOPED_TRACE(lang.tag);
    ASSERT_LE(lang.tableSize, (size_t)LANGUAGE_TABLE_LIMIT);
    ASSERT_EQ(Le16(lang.table), LANGUAGE_TEXT_COUNT);
    std::vector<std::string> expected(LANGUAGE_TEXT_COUNT);
    for (size_t t = 0; t < lang.textCount; t++)
      if (lang.texts[t].index >= 0) expected[lang.texts[t].index] = lang.texts[t].text;
    for (int i = 0; i < LANGUAGE_TEXT_COUNT; i++) {
      uint16_t at = Le16(lang.table + 2 + 2 * i);
      if (expected[i].empty()) {
        EXPECT_EQ(at, 0) << i;
        continue;
      }
      ASSERT_LT(at, lang.tableSize);
      EXPECT_EQ(std::string((const char*)lang.table + at), expected[i]) << i;
    }
    EXPECT_EQ(lang.table[lang.tableSize - 1], 0);
  }
}

// Each dialog text marks at most one access key, and a language's main
// dialog uses each key once.
TEST(LanguageTables, AccessKeysAreUniqueInTheMainDialog) {
  for (size_t l = 0; l < kLanguageSourceCount; l++) {
    const LanguageSource& lang = kLanguageSources[l];
    std::set<std::string> keys;
    for (int c = 0; c < MAIN_DIALOG_TEXT_COUNT; c++) {
      for (size_t t = 0; t < lang.textCount; t++) {
        if (lang.texts[t].index != kMainDialogTexts[c][1]) continue;
        const char* amp = strchr(lang.texts[t].text, '&');
        ASSERT_NE(amp, nullptr) << lang.tag << ": " << lang.texts[t].key << " has no access key";
        EXPECT_EQ(strchr(amp + 1, '&'), nullptr) << lang.tag << ": " << lang.texts[t].key;
        // The key is the whole character after '&' (UTF-8), in lower case
        // for ASCII letters.
        std::string key(1, (char)tolower((unsigned char)amp[1]));
        for (const char* p = amp + 2; ((unsigned char)*p & 0xC0) == 0x80; p++) key += *p;
        EXPECT_TRUE(keys.insert(key).second) << lang.tag << ": access key " << key << " twice";
      }
    }
  }
}

}  // namespace
