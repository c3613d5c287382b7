// The message table and the dialog templates as the stub inflates them.
#include <stdlib.h>
#include <string.h>

#include <fstream>

#include "extract/memory_inflate.h"
#include "resources/language_data.h"  // before messages.h, whose LanguageText hides its type
#include "resources/language_ids.h"
#include "resources/message_texts.h"
#include "resources/resource_block.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "startup/resources.h"
#include "startup/startup.h"
#include "test_support.h"

namespace {

// ---- Reading a classic in-memory dialog template ------------------------------------

struct Item {
  uint32_t style;
  int x, y, cx, cy;
  int id;
  std::string cls;  // "#128" for an atom, else the class name
  std::string text;
};

struct Dialog {
  uint32_t style = 0, exStyle = 0;
  int x = 0, y = 0, cx = 0, cy = 0;
  std::string title, face;
  int points = 0;
  std::vector<Item> items;
  size_t size = 0;  // bytes up to the end of the last item
};

// Reads little-endian fields at the cursor at_ without checking any length, so the buffer must
// cover everything the caller reads.
class TemplateReader {
 public:
  explicit TemplateReader(const uint8_t* p) : base_(p) {}
  uint16_t U16() {
    uint16_t v = (uint16_t)(base_[at_] | base_[at_ + 1] << 8);
    at_ += 2;
    return v;
  }
  uint32_t U32() {
    uint32_t lo = U16();
    // The low word comes first: bytes 78 56 34 12 read as 0x12345678.
    return lo | (uint32_t)U16() << 16;
  }
  std::string Text() {  // a UTF-16 string of ASCII characters
    std::string s;
    for (uint16_t c; (c = U16()) != 0;) {
      EXPECT_LT(c, 128);
      s += (char)c;
    }
    return s;
  }
  std::string ClassOrText() {
    // A 0xFFFF word marks an ordinal, and the next word is shown as "#n"; FF FF 80 00 gives
    // "#128". Anything else is an inline string.
    if (base_[at_] == 0xFF && base_[at_ + 1] == 0xFF) {
      U16();
      return "#" + std::to_string(U16());
    }
    return Text();
  }
  // Rounds up to a multiple of 4 from base_, so 13 becomes 16 and 16 stays 16. The alignment
  // therefore holds relative to the template's own start.
  void AlignTo4() { at_ = (at_ + 3) & ~(size_t)3; }
  size_t at() const { return at_; }

 private:
  const uint8_t* base_;
  size_t at_ = 0;
};

// Always reads a point size and a face after the title, so it fits only templates that carry a
// font. Then it reads count items, each starting at a 4-byte boundary.
Dialog ReadDialog(const uint8_t* p) {
  TemplateReader r(p);
  Dialog d;
  d.style = r.U32();
  d.exStyle = r.U32();
  int count = r.U16();
  // The coordinates go through int16_t so that negative positions keep their sign.
  d.x = (int16_t)r.U16();
  d.y = (int16_t)r.U16();
  d.cx = (int16_t)r.U16();
  d.cy = (int16_t)r.U16();
  EXPECT_EQ(r.U16(), 0) << "menu";
  EXPECT_EQ(r.U16(), 0) << "class";
  d.title = r.Text();
  d.points = r.U16();
  d.face = r.Text();
  for (int i = 0; i < count; i++) {
    r.AlignTo4();
    Item it;
    it.style = r.U32();
    EXPECT_EQ(r.U32(), 0u) << "extended style";
    it.x = (int16_t)r.U16();
    it.y = (int16_t)r.U16();
    it.cx = (int16_t)r.U16();
    it.cy = (int16_t)r.U16();
    it.id = r.U16();
    it.cls = r.ClassOrText();
    it.text = r.ClassOrText();
    EXPECT_EQ(r.U16(), 0) << "creation data";
    d.items.push_back(it);
  }
  // The size ends after the last item's creation-data word, with no trailing padding.
  d.size = r.at();
  return d;
}

// Both templates: the same style and font, no extended style.
void ExpectHeader(const Dialog& d, std::vector<int> rect, const std::string& title) {
  EXPECT_EQ(d.style, 0x90C800C4u);
  EXPECT_EQ(d.exStyle, 0u);
  EXPECT_EQ(std::vector<int>({d.x, d.y, d.cx, d.cy}), rect);
  EXPECT_EQ(d.title, title);
  EXPECT_EQ(d.points, 8);
  EXPECT_EQ(d.face, "MS Sans Serif");
}

void ExpectItems(const Dialog& d, const std::vector<Item>& expected) {
  ASSERT_EQ(d.items.size(), expected.size());
  for (size_t i = 0; i < expected.size(); i++) {
    const Item &a = d.items[i], &e = expected[i];
    SCOPED_TRACE(e.id);
    EXPECT_EQ(a.id, e.id);
    EXPECT_EQ(a.cls, e.cls);
    EXPECT_EQ(a.text, e.text);
    EXPECT_EQ(a.style, e.style);
    EXPECT_EQ(std::vector<int>({a.x, a.y, a.cx, a.cy}), std::vector<int>({e.x, e.y, e.cx, e.cy}));
  }
}

// Raw deflate made of stored blocks: any data, no encoder needed.
std::string StoredDeflate(const std::string& data) {
  // Splits the data into stored blocks of at most 65535 bytes. 70000 bytes give a 65535-byte block
  // and a final 4465-byte block. The do-while makes empty data one final empty block.
  std::string out;
  size_t pos = 0;
  do {
    size_t n = std::min<size_t>(65535, data.size() - pos);
    // A single byte holds BFINAL in bit 0 and BTYPE 0. A stored block pads the rest of that byte
    // anyway, so LEN starts on the next byte.
    out += (char)(pos + n == data.size() ? 1 : 0);
    // LEN and NLEN are written low byte first; ~n is cut to 16 bits by the cast.
    for (uint16_t v : {(uint16_t)n, (uint16_t)~n}) {
      out += (char)(v & 0xFF);
      out += (char)(v >> 8);
    }
    out += data.substr(pos, n);
    pos += n;
  } while (pos < data.size());
  return out;
}

class MessageTableTest : public SfxTest {
 protected:
  void SetUp() override {
    SfxTest::SetUp();
    state.SlideWindow = (BYTE*)LocalAlloc(LPTR, WINDOW_ALLOC);
    AllocateWorkBuffers();
  }
  void TearDown() override {
    // state.messages is null when a load failed, so the check keeps GlobalFree away from null.
    ReleaseWorkBuffers();
    if (state.messages) GlobalFree(state.messages);
    state.messages = nullptr;
    SfxTest::TearDown();
  }
  GuardResult Load() {
    return RunUnderStartupGuard([] { LoadResources(); });
  }
  GuardResult LoadCrafted(const std::string& packed) {
    // Lets a test feed crafted packed bytes in place of the built-in block.
    return RunUnderStartupGuard([&] { LoadResourcesFrom((const BYTE*)packed.data(), (int32_t)packed.size()); });
  }
};

// ---- The texts ----------------------------------------------------------------------

// The texts the program must show, typed here from what each box and
// control is meant to say, independently of message_texts.h: a slip in
// either shows. Slots not listed must be empty; 27 and 43 are the product's
// own wording, checked by their start.
TEST_F(MessageTableTest, EveryTextIsTheOneMeant) {
  struct Expected {
    int n;
    const char* text;
    // When true, only the start of the slot's text is compared.
    bool prefixOnly;
  } expected[] = {
      {0, "This is an incomplete self-extractor;\nplease re-create the file and try again.", false},
      {1, "Please insert disk %d in drive %s.", false},
      {4, "The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number %d.", false},
      {5, "No password specified", false},
      {6, "Incorrect password specified", false},
      {7, "NOAUTO", false},
      {8, "Setup", false},
      {9, "AUTO", false},
      {10, "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT", false},
      {11, "Abort unzip operation?", false},
      {13, "Unzip Aborted", false},
      {16, "File %s already exists.  Overwrite file?", false},
      {17, "No folder specified.", false},
      {21, "%d file(s) unzipped successfully", false},
      {22, "To unzip all files in %s to the specified folder press the Unzip button.", false},
      {27, "The Sorvex archive manager was not found on this system.", true},
      {28, "Can't create output file: %s", false},
      {29, "Unsupported compression method", false},
      {30, "ZIP damaged: file %s: Bad CRC %08lx (should be %08lx).  Possible cause: file transfer error.", false},
      {31, "Invalid ZIP header.  Possible cause: file transfer error.", false},
      {32, "Could not create \"%s\" - unzip operation cancelled.", false},
      {33, "ZIP damaged: file %s: the authentication code does not match.  Possible cause: file transfer error.",
       false},
      {34, "Unzipping %s", false},
      {35, "Error writing to %s.  Possible cause: disk full.", false},
      {36, "Error reading %s.  Possible cause: bad disk or file transfer error.", false},
      {37, "I/O error on file.  Possible cause: file transfer error.", false},
      {38,
       "To unzip all files in %s press the \"Unzip\" button. Files will be unzipped to the folder specified in "
       "the \"Unzip To Folder\" field. This folder will be created if it does not exist.\n\nYou can also "
       "unzip this file with a standard zip utility like Sorvex or PKUNZIP.",
       false},
      {39,
       "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded this "
       "file, try downloading again.",
       false},
      {43, "This self-extracting Zip file was created by\n", true},
      {45, "Drive %s is not a valid drive, unzip operation cancelled.", false},
      {48, "Unzip to Folder:", false},
      {49, "TEMP", false},
      {50,
       "Zip contains filenames longer than are allowed by\nWindows. Sorvex Self-Extractor cannot process this\n"
       "Zip file.",
       false},
      {51, "this self-extractor file", false},
  };
  ASSERT_FALSE(Load().aborted);
  ASSERT_NE(state.messages, nullptr);
  // Msg(n) must be the nth text of the inflated table itself: the texts
  // stand there back to back, each ended by its NUL, the main dialog's
  // template behind the last. Where each begins is found by walking the
  // block, not from the offset table that Msg uses.
  const char* text = (const char*)state.messages;
  size_t next = 0;
  // text steps from NUL to NUL through the block, so comparing Msg(n) by pointer checks the
  // offsets that Msg uses against the real layout.
  for (int n = 0; n < MESSAGE_COUNT; n++, text += strlen(text) + 1) {
    SCOPED_TRACE(n);
    EXPECT_EQ(Msg(n), text);
    // expected is sorted by n, so the single cursor next moves forward as n rises; any slot it
    // does not name must be empty.
    if (next < sizeof expected / sizeof *expected && expected[next].n == n) {
      const Expected& e = expected[next++];
      if (e.prefixOnly)
        EXPECT_EQ(std::string(Msg(n)).rfind(e.text, 0), 0u) << Msg(n);
      else
        EXPECT_STREQ(Msg(n), e.text);
    } else {
      EXPECT_STREQ(Msg(n), "");
    }
  }
  EXPECT_EQ(Msg(MSG_DIALOG_TEMPLATE), text);
  // The load must not show any box.
  EXPECT_TRUE(PosixTranscript().empty());
}

// The names that code uses stand for the texts they say.
TEST_F(MessageTableTest, NamesStandForTheirTexts) {
  ASSERT_FALSE(Load().aborted);
  EXPECT_STREQ(Msg(MSG_DAMAGED),
               "Zip file is damaged, truncated, or has been changed since it was created.   If you downloaded "
               "this file, try downloading again.");
  EXPECT_STREQ(Msg(MSG_WRITE_ERROR), "Error writing to %s.  Possible cause: disk full.");
  EXPECT_STREQ(Msg(MSG_AUTO), "AUTO");
  EXPECT_STREQ(Msg(MSG_NOAUTO), "NOAUTO");
  EXPECT_STREQ(Msg(MSG_THIS_FILE), "this self-extractor file");
}

TEST_F(MessageTableTest, OffsetTableRunsBackToBack) {
  EXPECT_EQ(kMessageOffsets[0], 0u);
  for (int n = 0; n < MESSAGE_COUNT; n++)
    EXPECT_EQ(kMessageOffsets[n + 1], kMessageOffsets[n] + strlen(kMessageTexts[n]) + 1) << n;
  // The password template must follow the main template directly.
  EXPECT_EQ(kMessageOffsets[MSG_PASSWORD_TEMPLATE], kMessageOffsets[TEMPLATE_ENTRY] + MAIN_TEMPLATE_SIZE);
  EXPECT_EQ(kMessageOffsets[MSG_PASSWORD_TEMPLATE + 1],
            kMessageOffsets[MSG_PASSWORD_TEMPLATE] + PASSWORD_TEMPLATE_SIZE);
}

// Start-up finds the entries by walking the block: where the generator put
// them, the templates of their sizes included.
TEST_F(MessageTableTest, LoadingFindsEveryEntryWhereTheGeneratorPutIt) {
  ASSERT_FALSE(Load().aborted);
  for (int n = 0; n < RESOURCE_ENTRY_COUNT; n++) EXPECT_EQ(state.messageOffsets[n], kMessageOffsets[n]) << n;
}

// The texts shown by name come from the block, each the English that
// message_texts.h writes down under its name.
TEST_F(MessageTableTest, TextsShownByNameComeFromTheBlock) {
  ASSERT_FALSE(Load().aborted);
  const char* block = (const char*)state.messages;
  int named = 0;
  for (size_t i = 0; i < kEnglishTextCount; i++) {
    const auto& row = kEnglishTexts[i];
    // Counts only the named rows. The total must equal the number of named slots, and each named
    // text must lie strictly inside the loaded block.
    if (row.index < FIRST_NAMED_TEXT) continue;
    SCOPED_TRACE(row.key);
    named++;
    const char* text = Text(row.index);
    EXPECT_STREQ(text, row.text);
    EXPECT_TRUE(text > block && text < block + RESOURCE_LIMIT) << "not in the loaded block";
  }
  EXPECT_EQ(named, LANGUAGE_TEXT_COUNT - FIRST_NAMED_TEXT);
  EXPECT_STREQ(Text(TEXT_INSTALL), "&Install");
  EXPECT_EQ(std::string(Text(TEXT_SCRIPT_REFUSAL)).rfind("Cannot start %.200s from this folder", 0), 0u);
}

TEST_F(MessageTableTest, BlockFitsBeforeItsGuardAndTheTemplateCopyFitsTheBlock) {
  EXPECT_LE(kResourceBlockInflatedSize, RESOURCE_LIMIT);
  EXPECT_LE(kMessageOffsets[TEMPLATE_ENTRY] + TEMPLATE_COPY_SIZE, (uint32_t)RESOURCE_ALLOC);
  ASSERT_FALSE(Load().aborted);
  // Beyond the inflated data the block is zero up to the guard bytes, which
  // are copied with it.
  for (int i = kResourceBlockInflatedSize; i < RESOURCE_LIMIT; i++) ASSERT_EQ(state.messages[i], 0) << i;
  EXPECT_EQ(state.messages[RESOURCE_LIMIT], 0xDE);
  EXPECT_EQ(state.messages[RESOURCE_LIMIT + 1], 0xAD);
}

// ---- The dialog templates -------------------------------------------------------------

TEST_F(MessageTableTest, MainDialogTemplateAsLaidOut) {
  ASSERT_FALSE(Load().aborted);
  // Slot 52 holds the main dialog's template.
  Dialog d = ReadDialog((const uint8_t*)Msg(52));
  ExpectHeader(d, {94, 23, 230, 114}, "");
  ExpectItems(d, {
                     {0x50020080, 6, 6, 162, 24, 101, "#130", ""},
                     {0x50020000, 6, 32, 74, 8, 105, "#130", "Unzip to &folder: "},
                     {0x50810080, 6, 40, 108, 12, 106, "#129", ""},
                     {0x50010000, 118, 39, 50, 14, 115, "#128", "&Browse..."},
                     {0x50010003, 6, 56, 161, 10, 102, "#128", "&Overwrite files without prompting"},
                     {0x50010001, 174, 6, 50, 14, 1, "#128", "&Unzip"},
                     {0x50010000, 174, 24, 50, 14, 113, "#128", "Run &Sorvex"},
                     {0x50010000, 174, 42, 50, 14, 2, "#128", "&Close"},
                     {0x50010000, 174, 60, 50, 14, 112, "#128", "&About"},
                     {0x50010000, 174, 78, 50, 14, 104, "#128", "&Help"},
                     {0x50020081, 0, 101, 230, 8, 109, "#130", ""},
                     {0x50800000, 6, 98, 218, 12, 201, "Meter", ""},
                 });
  EXPECT_EQ(d.size, (size_t)MAIN_TEMPLATE_SIZE);
}

TEST_F(MessageTableTest, PasswordDialogTemplateAsLaidOut) {
  // Copied as the password dialog does it, into its 600-byte buffer.
  ASSERT_FALSE(Load().aborted);
  ASSERT_LE(PASSWORD_TEMPLATE_SIZE, PASSWORD_TEMPLATE_ALLOC);
  // The buffer is zero-filled and only the template is copied into it. The parse must end exactly
  // at PASSWORD_TEMPLATE_SIZE, so it reads nothing past the copy.
  std::vector<BYTE> buffer(PASSWORD_TEMPLATE_ALLOC, 0);
  memcpy(buffer.data(), Msg(MSG_PASSWORD_TEMPLATE), PASSWORD_TEMPLATE_SIZE);
  Dialog d = ReadDialog(buffer.data());
  EXPECT_EQ(d.size, (size_t)PASSWORD_TEMPLATE_SIZE);
  ExpectHeader(d, {71, 71, 186, 76}, "Sorvex Self-Extractor - Password");
  ExpectItems(d, {
                     {0x50020000, 6, 6, 174, 24, 401, "#130",
                      "This self-extracting Zip file is password protected.\n\nPlease type the &password:"},
                     {0x508100A0, 6, 38, 174, 12, 402, "#129", ""},
                     {0x50010001, 35, 56, 50, 14, 1, "#128", "OK"},
                     {0x50010000, 101, 56, 50, 14, 2, "#128", "Cancel"},
                 });
}

// ---- The guard bytes and the failures ---------------------------------------------------

TEST_F(MessageTableTest, DataReachingTheGuardBytesIsHeaderCorrupt) {
  struct Case {
    size_t length;
    bool corrupt;
  } cases[] = {{RESOURCE_LIMIT, false}, {RESOURCE_LIMIT + 1, true}, {RESOURCE_ALLOC, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // Each case starts with no boxes and no table, so one case's results cannot carry over into
    // the next.
    PosixResetBoxes();
    if (state.messages) GlobalFree(state.messages);
    state.messages = nullptr;
    GuardResult r = LoadCrafted(StoredDeflate(std::string(c.length, 'x')));
    EXPECT_EQ(r.aborted, c.corrupt);
    if (c.corrupt) {
      ASSERT_EQ(PosixTranscript().size(), 1u);
      EXPECT_EQ(PosixTranscript()[0].text, kHeaderCorruptText);
      EXPECT_EQ(state.messages, nullptr);
    } else {
      EXPECT_TRUE(PosixTranscript().empty());
      // The last data byte is in place and the first guard byte is unchanged.
      EXPECT_EQ(state.messages[RESOURCE_LIMIT - 1], 'x');
      EXPECT_EQ(state.messages[RESOURCE_LIMIT], 0xDE);
    }
  }
}

TEST_F(MessageTableTest, NoMemoryIsHeaderCorrupt) {
  // The work block is the first allocation, the table block the last; the
  // inflater's own tables lie between (their failure is its own box).
  PosixClearFaults();
  ASSERT_FALSE(Load().aborted);
  int allocations = PosixCallCount(PosixCall::Alloc);
  // nth = allocations targets the table block, assuming a failing load allocates in the same order
  // up to that point.
  for (int nth : {1, allocations}) {
    SCOPED_TRACE(nth);
    GlobalFree(state.messages);
    state.messages = nullptr;
    PosixResetBoxes();
    PosixClearFaults();
    PosixInjectFault(PosixCall::Alloc, nth);
    GuardResult r = Load();
    EXPECT_TRUE(r.aborted);
    ASSERT_EQ(PosixTranscript().size(), 1u);
    EXPECT_EQ(PosixTranscript()[0].text, kHeaderCorruptText);
    EXPECT_EQ(state.messages, nullptr);
  }
}

// ---- The generator's own checks -----------------------------------------------------------

TEST(MessageGeneratorTest, RefusesTextsThatOverrunTheBlock) {
  std::string dir = testing::TempDir() + "/msggen";
  // Runs through the shell; mkdir -p also succeeds when the folder already exists.
  ASSERT_EQ(system(("mkdir -p " + dir).c_str()), 0);
  std::string texts = "static const char* const kMessageTexts[52] = {\n";
  // Slot 3 holds 6000 characters, far more than the block takes, so the generator must refuse the
  // file.
  for (int n = 0; n < 52; n++) texts += "  \"" + std::string(n == 3 ? 6000 : 5, 'a') + "\",\n";
  texts += "};\n";
  FILE* f = fopen((dir + "/texts.h").c_str(), "w");
  ASSERT_NE(f, nullptr);
  fputs(texts.c_str(), f);
  fclose(f);
  // The script path comes from a string-literal macro joined at compile time. stderr is redirected
  // to err.txt so that the limit message can be checked.
  std::string command = "python3 " SORVEX_SOURCE_DIR "/tools/msggen/msggen.py --texts " + dir + "/texts.h --out " +
                        dir + "/out.cpp --ids " + dir + "/ids.h 2>" + dir + "/err.txt";
  EXPECT_NE(system(command.c_str()), 0);
  std::ifstream in(dir + "/err.txt");
  std::string err((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(err.find("limit is 5617"), std::string::npos) << err;
}

}  // namespace
