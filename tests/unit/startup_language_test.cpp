// The user's language: the -lang option cut from the command line, the
// choice among a block's entries, and the texts served once a table is
// loaded (Msg, Translated, the bounded formatter, the boxes' reading order).
#include <string.h>

#include <string>
#include <vector>

#include "format/byte_order.h"
#include "format/language_block.h"
#include "resources/language_data.h"
#include "resources/language_ids.h"
#include "resources/message_texts.h"
#include "services/messages.h"
#include "startup/language.h"
#include "test_support.h"

namespace {

class LanguageTest : public SfxTest {};

TEST_F(LanguageTest, LangOptionIsCutFromTheCommandLine) {
  struct Case {
    const char* tail;
    const char* tag;   // state.languageOption afterwards
    const char* rest;  // the tail afterwards
  } cases[] = {
      {"-lang de", "de", ""},
      {"-lang de -silent C:\\out", "de", "-silent C:\\out"},
      {"/LANG ja /auto C:\\x", "ja", "/auto C:\\x"},
      {"-auto C:\\my folder -lang fr", "fr", "-auto C:\\my folder"},
      {"-auto C:\\x  -Lang   pt-BR   -info", "pt-BR", "-auto C:\\x  -info"},
      // Inside quotes, after the program's own arguments, or inside a word:
      // not the option.
      {"-auto \"C:\\a -lang de\"", "", "-auto \"C:\\a -lang de\""},
      {"-silent -- -lang de", "", "-silent -- -lang de"},
      {"x-lang de", "", "x-lang de"},
      {"-language de", "", "-language de"},
      // No tag: the word goes, English stays; a long tag is cut to fit.
      {"-lang", "", ""},
      {"-lang abcdefghij -auto", "abcdefg", "-auto"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    ResetExtractState();
    std::string tail = c.tail;
    TakeLanguageOption(&tail[0]);
    EXPECT_STREQ(state.languageOption, c.tag);
    EXPECT_STREQ(tail.c_str(), c.rest);
  }
}

// Entries as the builder lays them out: English first, then every language
// of the generated tables.
std::vector<BYTE> Entries(std::vector<std::string>* tags) {
  std::vector<BYTE> entries(LANGUAGE_ENTRY_SIZE);
  memcpy(entries.data() + LANGENT_TAG, "en", 2);
  tags->assign(1, "en");
  for (size_t i = 0; i < kLanguageSourceCount; i++) {
    const LanguageSource& s = kLanguageSources[i];
    std::vector<BYTE> e(LANGUAGE_ENTRY_SIZE);
    memcpy(e.data() + LANGENT_TAG, s.tag, strlen(s.tag));
    for (int k = 0; k < LANGUAGE_ID_COUNT; k++) WriteLe16(e.data() + LANGENT_IDS + 2 * k, s.ids[k]);
    entries.insert(entries.end(), e.begin(), e.end());
    tags->push_back(s.tag);
  }
  return entries;
}

TEST_F(LanguageTest, ChoiceByInterfaceLanguageAndByTag) {
  std::vector<std::string> tags;
  std::vector<BYTE> entries = Entries(&tags);
  struct Case {
    WORD ui;
    const char* tag;
    const char* chosen;  // null: none, English stays
  } cases[] = {
      {0x0407, "", "de"},
      {0x0807, "", "de"},
      {0x0C07, "", "de"},  // German of Germany, Switzerland, Austria
      {0x040C, "", "fr"},
      {0x0C0C, "", "fr"},
      {0x0C0A, "", "es"},
      {0x0410, "", "it"},
      {0x0416, "", "pt-BR"},
      {0x0816, "", nullptr},  // Portuguese of Portugal: no table
      {0x0413, "", "nl"},
      {0x0415, "", "pl"},
      {0x0419, "", "ru"},
      {0x041F, "", "tr"},
      {0x0411, "", "ja"},
      {0x0412, "", "ko"},
      {0x0804, "", "zh-CN"},
      {0x1004, "", "zh-CN"},
      {0x0404, "", "zh-TW"},
      {0x0C04, "", "zh-TW"},
      {0x1404, "", "zh-TW"},
      {0x0C01, "", "ar"},
      {0x0401, "", "ar"},
      {0x040D, "", "he"},
      {0x0409, "", nullptr},
      {0x0809, "", nullptr},
      {0x0425, "", nullptr},  // Estonian
      // The tag wins over the interface language, in any case.
      {0x0411, "DE", "de"},
      {0x0407, "zh-tw", "zh-TW"},
      {0x0407, "en", "en"},
      {0x0407, "xx", nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ui);
    int chosen = ChooseLanguage(entries.data(), (int)tags.size(), c.tag, c.ui);
    if (!c.chosen) {
      EXPECT_EQ(chosen, -1);
    } else {
      ASSERT_GE(chosen, 0);
      EXPECT_EQ(tags[chosen], c.chosen) << c.tag;
    }
  }
}

const LanguageSource& Source(const char* tag) {
  for (size_t i = 0; i < kLanguageSourceCount; i++)
    if (strcmp(kLanguageSources[i].tag, tag) == 0) return kLanguageSources[i];
  throw std::runtime_error(tag);
}

// Once a table is loaded, Msg serves its texts, the template entry stays
// the stub's, a keyword stays English, and the other texts come through
// Translated.
TEST_F(LanguageTest, LoadedTableServesTheTexts) {
  const LanguageSource& german = Source("de");
  std::vector<BYTE> table(german.table, german.table + german.tableSize);
  EXPECT_STREQ(Msg(MSG_ASK_ABORT), "Abort unzip operation?");
  state.language = table.data();
  EXPECT_STREQ(Msg(MSG_ASK_ABORT), "Entpacken abbrechen?");
  EXPECT_STREQ(Msg(MSG_AUTO), "AUTO");
  EXPECT_STREQ(Msg(MSG_NOAUTO), "NOAUTO");
  EXPECT_STREQ(Text(TEXT_INSTALL), "&Installieren");
  EXPECT_STREQ(LanguageText(DLG_BROWSE), "&Durchsuchen...");
  EXPECT_EQ(LanguageText(LANGUAGE_TEXT_COUNT + 5), nullptr);
  EXPECT_EQ(LanguageBoxStyle(), 0u);
  state.rightToLeft = TRUE;
  EXPECT_EQ(LanguageBoxStyle(), (UINT)(MB_RTLREADING | MB_RIGHT));
  state.language = nullptr;
  EXPECT_STREQ(Text(TEXT_INSTALL), "&Install");
}

// A translation and its arguments may be longer than the buffer the
// English was sized for: the text is cut on a whole character, never run
// past it.
TEST_F(LanguageTest, FormatTextStaysInsideItsBuffer) {
  PosixSetUtf8Process(true);
  char buffer[16];
  memset(buffer, 'X', sizeof buffer);
  // "ab" and three two-byte letters in 6 bytes: "ab", one letter and the
  // NUL; half a letter is never kept.
  int length = FormatText(buffer, 6, "ab%s", "\xC3\xA9\xC3\xA9\xC3\xA9");
  EXPECT_EQ(length, 4);
  EXPECT_STREQ(buffer, "ab\xC3\xA9");
  EXPECT_EQ(buffer[6], 'X');
  EXPECT_EQ(FormatText(buffer, sizeof buffer, "%d file(s)", 7), 9);
  EXPECT_STREQ(buffer, "7 file(s)");
}

}  // namespace
