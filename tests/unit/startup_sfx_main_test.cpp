// SfxMain over synthetic self-extractors: the steps, the early exits in their
// order, the options, the start-up message, the main dialog and the clean-up.
#include <stdlib.h>
#include <string.h>

#include <algorithm>

#include "resources/resource_block.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "startup/entry.h"
#include "startup_fixture.h"

namespace {

// Compared whole against the box text when the end record or the entry point fails its check, so
// any change to the program's wording must be made here too.
const char kDamaged[] =
    "Zip file is damaged, truncated, or has been changed since it was created.   If you "
    "downloaded this file, try downloading again.";
// The box expected when the completeness field is zero and no earlier check has stopped the run.
const char kIncomplete[] = "This is an incomplete self-extractor;\nplease re-create the file and try again.";
// The box expected for the 0x80000003 version cases when no "-info" comes first.
const char kNeedsWindows4[] = "This 32-bit self-extracting Zip file requires Windows 95, 98 or NT";

// What the main dialog found when it was run.
struct DialogSeen {
  // How often the dialog hook ran; zero means start-up ended before the main dialog.
  int runs = 0;
  // True when the template handed to the dialog starts with the same TEMPLATE_COPY_SIZE bytes as
  // the TEMPLATE_ENTRY resource.
  bool templateIsMsg52 = false;
  // The template's first four bytes, read little-endian.
  uint32_t templateStyle = 0;
  // State flags as they stood when the dialog started, that is, after the file's flags and the
  // command line were both applied.
  BOOL autoMode = FALSE, overwriteAll = FALSE, entryEncrypted = FALSE, newShell = FALSE;
  // The five signatures are joined by "|" so that a single comparison checks them all.
  std::string unzipFolder, currentFolder, sigs;
  // Tells whether state.startupMessage was already null when the dialog started.
  bool startupMessageFreed = false;
};

// Each test installs a synthetic self-extractor, runs SfxMain, and inspects what the dialog hook
// captured and what state was left behind.
class SfxMainTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    // SfxMain allocates the text buffers itself.
    state.captionText = state.infoText = state.messageText = nullptr;
    Fresh();
    // The hook takes the place of the main dialog. It snapshots the template and the state at that
    // moment, then returns 1 without showing anything, and the tests see that as EXIT_CANCELLED
    // ("the dialog closed before a run").
    PosixSetDialogHook([this](const void* dialogTemplate, DLGPROC proc) -> INT_PTR {
      DialogSeen& s = seen_;
      s.runs++;
      const uint8_t* t = (const uint8_t*)dialogTemplate;
      // t[3] is cast to uint32_t before the shift by 24, so a top byte of 0x80 or more does not
      // overflow a promoted int. For example, bytes C4 00 C8 90 give 0x90C800C4.
      s.templateStyle = (uint32_t)(t[0] | t[1] << 8 | t[2] << 16 | (uint32_t)t[3] << 24);
      // Checks that the dialog received a copy of the resource's template bytes and not some other
      // block.
      s.templateIsMsg52 = memcmp(t, Msg(TEMPLATE_ENTRY), TEMPLATE_COPY_SIZE) == 0;
      EXPECT_NE(proc, nullptr);
      s.autoMode = state.autoMode;
      s.overwriteAll = state.overwriteAll;
      s.entryEncrypted = state.entryEncrypted;
      s.newShell = state.newShell;
      s.unzipFolder = state.unzipFolder;
      char cur[MAX_PATH];
      // Read inside the hook because only here can the folder SfxMain made current be compared
      // with the executable's own folder.
      GetCurrentDirectoryA(MAX_PATH, cur);
      s.currentFolder = cur;
      // Each signature is four raw bytes with no terminator, so every piece is built with an
      // explicit length of 4.
      s.sigs = std::string((const char*)state.sigLocal, 4) + (const char*)"|" +
               std::string((const char*)state.sigDescriptor, 4) + "|" + std::string((const char*)state.sigCentral, 4) +
               "|" + std::string((const char*)state.sigEnd, 4) + "|" + std::string((const char*)state.sigSpanMarker, 4);
      // Shows that the start-up message was released before the dialog ran.
      s.startupMessageFreed = state.startupMessage == nullptr;
      // A non-zero result, so SfxMain sees the dialog as closed without a run.
      return 1;
    });
  }
  void TearDown() override {
    // Early exits skip SfxMain's clean-up, so the fixture releases what is left before the base
    // fixture resets the platform.
    ReleaseStartupState();  // what an early exit left behind
    StartupTest::TearDown();
  }
  // A fresh process: zeroed state; SfxMain allocates its own text buffers.
  void Fresh() {
    ReleaseStartupState();
    ResetExtractState();
    // Clears the capture so that a case in a loop never sees the dialog run of an earlier case.
    seen_ = DialogSeen();
  }
  int Run(const char* tail = "") {
    // tail_ starts zeroed and its last byte is never written, so the copy stays terminated; tails
    // longer than 599 characters are cut short.
    strncpy(tail_, tail, sizeof tail_ - 1);
    // The instance handle is a fixed value; the first test checks that it ends up in
    // state.appInstance.
    return SfxMain((HINSTANCE)0x400000, tail_);
  }
  // Installs the file and runs SfxMain; returns its exit code.
  int InstallAndRun(const std::string& file, const char* tail = "") {
    Install(file);
    return Run(tail);
  }
  void ExpectNoDialog() { EXPECT_EQ(seen_.runs, 0); }

  DialogSeen seen_;
  char tail_[600] = {};
};

// A complete file with no start-up message reaches the dialog once and leaves every buffer and
// file released afterwards.
TEST_F(SfxMainTest, CompleteFileRunsTheDialogAndCleansUp) {
  FakeSfx sfx;
  // The first string becomes the unzip folder and the fifth is the info text; the empty third
  // string means no start-up box.
  sfx.strings = {"C:\\out", "", "", "", "about this file"};
  // The expected path of the installed executable, compared below with the folder that was current
  // at dialog time.
  std::string exe = PosixWindowsPath(TempDir("exe")) + "\\setup.exe";
  InstallAndRun(sfx.Build());
  EXPECT_TRUE(PosixTranscript().empty());
  ASSERT_EQ(seen_.runs, 1);
  EXPECT_EQ(seen_.templateStyle, 0x90C800C4u);
  EXPECT_TRUE(seen_.templateIsMsg52);
  EXPECT_EQ(seen_.unzipFolder, "C:\\out");
  EXPECT_EQ(seen_.currentFolder + "\\setup.exe", exe);  // the executable's own folder
  // Five four-byte signatures and four separators make 5×4+4 = 24 bytes, hence the explicit
  // length.
  EXPECT_EQ(seen_.sigs, std::string("PK\x03\x04|PK\x07\x08|PK\x01\x02|PK\x05\x06|PK00", 24));
  EXPECT_TRUE(seen_.newShell);
  EXPECT_EQ(state.appInstance, (HINSTANCE)0x400000);
  // Everything released, files closed.
  EXPECT_EQ(state.messages, nullptr);
  EXPECT_EQ(state.SlideWindow, nullptr);
  EXPECT_EQ(state.inputBuffer, nullptr);
  EXPECT_EQ(state.OutputStage, nullptr);
  EXPECT_EQ(state.archiveFile, 0);
  EXPECT_EQ(state.captionText, nullptr);
  EXPECT_EQ(state.infoText, nullptr);
  EXPECT_EQ(state.messageText, nullptr);
}

// The file's flags set the defaults and the command line then overrides them: "/noauto" clears
// SFX_AUTO, "-auto" sets it, and a quoted folder containing a space is taken whole. With a leading
// word such as "C:/x", the later "-noauto" leaves SFX_AUTO on and the folder stays the header's.
TEST_F(SfxMainTest, OptionsFromFlagsThenCommandLine) {
  struct Case {
    uint32_t flags;
    const char* tail;
    BOOL autoMode, overwriteAll, entryEncrypted;
    const char* folder;
  } cases[] = {
      {0, "", FALSE, FALSE, FALSE, "HDR"},
      {SFX_OVERWRITE | SFX_PASSWORD, "", FALSE, TRUE, TRUE, "HDR"},
      {SFX_AUTO, "", TRUE, FALSE, FALSE, "HDR"},
      {SFX_AUTO, " /noauto", FALSE, FALSE, FALSE, "HDR"},
      {0, " -auto \"D:\\my dest\"", TRUE, FALSE, FALSE, "D:\\my dest"},
      {SFX_AUTO, "C:/x -noauto", TRUE, FALSE, FALSE, "HDR"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tail);
    // Every case starts from zeroed state, so no option carries over from the previous run.
    Fresh();
    FakeSfx sfx;
    sfx.flags = c.flags;
    // "HDR" is the header's folder, which stays unless the command line names one.
    sfx.strings = {"HDR", "", "", "", ""};
    InstallAndRun(sfx.Build(), c.tail);
    ASSERT_EQ(seen_.runs, 1);
    EXPECT_EQ(seen_.autoMode, c.autoMode);
    EXPECT_EQ(seen_.overwriteAll, c.overwriteAll);
    EXPECT_EQ(seen_.entryEncrypted, c.entryEncrypted);
    EXPECT_EQ(seen_.unzipFolder, c.folder);
  }
}

// Each case fails one check (and possibly later ones too): only the first in
// start-up's order shows its box, then the program ends without the dialog.
TEST_F(SfxMainTest, EarlyExitsInTheirOrder) {
  struct Case {
    const char* what;
    // When set, the module file name points at a path that does not exist, so SfxMain cannot open
    // its own file.
    bool fileGone;
    // Edits the built file, and FakeSfx's bookkeeping where needed, before it is installed.
    void (*change)(FakeSfx*, std::string*);
    const char* tail;
    // Zero means the default version 0x0A280105, set in the loop below.
    DWORD version;
    std::string text;
    UINT type;
    int code;  // the exit code
  } cases[] = {
      {"own file cannot be opened", true, [](FakeSfx*, std::string*) {}, "", 0, kHeaderCorruptText,
       MB_ICONERROR | MB_OK, EXIT_DAMAGED},
      {"stub CRC differs", false, [](FakeSfx*, std::string* f) { (*f)[FakeSfx::kCodeOffset] ^= 1; }, "-info", 0,
       kHeaderCorruptText, MB_ICONERROR | MB_OK, EXIT_DAMAGED},
      {"end record missing", false,
       [](FakeSfx* s, std::string* f) {
         // Points the end-record field one byte past the real record, so the end-record check
         // fails. The entry point changes too, which shows that the end-record check comes before
         // the entry-point check. After Reseal the expected box is kDamaged, not the CRC's
         // kHeaderCorruptText.
         PutLe32(f, FakeSfx::kConfigOffset + SFXCFG_END_RECORD, s->endRecordOffset + 1);
         PutLe32(f, FakeSfx::kEntryPointField, 0x5555);
         s->Reseal(f);
       },
       "-info", 0, kDamaged, MB_ICONERROR | MB_OK, EXIT_DAMAGED},
      {"entry point changed, before -info", false,
       [](FakeSfx* s, std::string* f) {
         // The changed entry point together with a cleared completeness field and "-info" still
         // yields the damaged box, so this check comes before both of those.
         PutLe32(f, FakeSfx::kEntryPointField, 0x5555);
         PutLe16(f, FakeSfx::kConfigOffset + SFXCFG_COMPLETE, 0);
         s->Reseal(f);
       },
       "-info", 0, kDamaged, MB_ICONERROR | MB_OK, EXIT_DAMAGED},
      {"-info, before the version", false,
       [](FakeSfx* s, std::string* f) {
         // Only completeness is cleared. "-info", even after a leading word, wins over both the
         // version box and the incomplete box.
         PutLe16(f, FakeSfx::kConfigOffset + SFXCFG_COMPLETE, 0);
         s->Reseal(f);
       },
       "x -info", 0x80000003, "about this file", MB_OK, EXIT_CANCELLED},
      {"Win32s, before completeness", false,
       [](FakeSfx* s, std::string* f) {
         // Without "-info" the 0x80000003 version stops the run before the completeness check.
         PutLe16(f, FakeSfx::kConfigOffset + SFXCFG_COMPLETE, 0);
         s->Reseal(f);
       },
       "", 0x80000003, kNeedsWindows4, MB_OK, EXIT_CANCELLED},
      {"incomplete", false,
       [](FakeSfx* s, std::string* f) {
         // On the default version, "-auto" does not get past an incomplete file.
         PutLe16(f, FakeSfx::kConfigOffset + SFXCFG_COMPLETE, 0);
         s->Reseal(f);
       },
       "-auto", 0, kIncomplete, MB_ICONERROR | MB_OK, EXIT_DAMAGED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    // Clears the box transcript so that ExpectSingleBox sees only this case's box.
    PosixResetBoxes();
    PosixSetVersion(c.version ? c.version : 0x0A280105);
    FakeSfx sfx;
    // The third string is a start-up message; the single-box check proves it was never shown.
    sfx.strings = {"", "", "Welcome", "", "about this file"};
    std::string file = sfx.Build();
    c.change(&sfx, &file);
    Install(file);
    // Makes the executable's own name point at a missing file.
    if (c.fileGone) PosixSetModuleFileName(PosixWindowsPath(hostPath_) + ".gone");
    EXPECT_EQ(Run(c.tail), c.code);
    ExpectSingleBox(c.text, c.type);  // the start-up message never came
    ExpectNoDialog();
  }
}

// Clearing the completeness marker stops the run after the resources are loaded, which is why
// state.messages is still set.
TEST_F(SfxMainTest, IncompleteStubStopsAfterTheResourcesAreLoaded) {
  FakeSfx sfx;
  sfx.completeMarker = 0;
  EXPECT_EQ(InstallAndRun(sfx.Build()), EXIT_DAMAGED);
  ExpectSingleBox(kIncomplete, MB_ICONERROR | MB_OK);
  EXPECT_NE(state.messages, nullptr);  // no clean-up on an early exit
}

TEST_F(SfxMainTest, UnbuiltStubStopsAtTheTamperCheck) {
  // Every per-file field zero: no CRC, header text or end-record step.
  FakeSfx sfx;
  sfx.completeMarker = 0;
  sfx.withStubCrc = false;
  sfx.withHeaderText = false;
  sfx.recordedEntryPoint = 0;
  std::string file = sfx.Build();
  // Zeroes the end-record and archive-start fields, so every per-file field is zero.
  PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_END_RECORD, 0);
  PutLe32(&file, FakeSfx::kConfigOffset + SFXCFG_ARCHIVE_START, 0);
  EXPECT_EQ(InstallAndRun(file), EXIT_DAMAGED);
  ExpectSingleBox(kDamaged, MB_ICONERROR | MB_OK);
}

// A failed text-buffer allocation ends the run with EXIT_NO_MEMORY and the not-enough-memory box,
// before any dialog.
TEST_F(SfxMainTest, NoMemoryForTheTextBuffersIsReported) {
  FakeSfx sfx;
  Install(sfx.Build());
  PosixInjectFault(PosixCall::Alloc, 2);  // infoText
  EXPECT_EQ(Run(), EXIT_NO_MEMORY);
  ExpectSingleBox(kNotEnoughMemoryText, MB_ICONERROR | MB_OK);
  ExpectNoDialog();
}

// Only the NT 3.51 case expects newShell to be FALSE; every other listed version gets the shell's
// folder browser.
TEST_F(SfxMainTest, WindowsVersionDecidesTheFolderBrowser) {
  struct Case {
    DWORD version;
    const char* what;
    BOOL newShell;
  } cases[] = {
      {0x0A280105, "XP", TRUE},
      {0x03330003, "NT 3.51", FALSE},
      {0xC0000004, "Windows 95", TRUE},
      {0xC0000A04, "Windows 98", TRUE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    PosixSetVersion(c.version);
    FakeSfx sfx;
    InstallAndRun(sfx.Build());
    ASSERT_EQ(seen_.runs, 1);
    EXPECT_EQ(seen_.newShell, c.newShell);
  }
}

// The double-byte font goes with the system's code page; where the process
// code page is UTF-8, the system's legacy one still decides.
TEST_F(SfxMainTest, DoubleByteCodePagesGetTheirFont) {
  for (bool utf8 : {false, true}) {
    for (UINT codePage : {1252u, 874u, 932u, 936u, 949u, 950u, 1250u, 1251u}) {
      SCOPED_TRACE(testing::Message() << codePage << (utf8 ? " in a UTF-8 process" : ""));
      Fresh();
      PosixSetCodePage(codePage);
      // The expectation depends on the code page alone, so turning on a UTF-8 process must not
      // change the result.
      PosixSetUtf8Process(utf8);
      FakeSfx sfx;
      InstallAndRun(sfx.Build());
      // Of the listed code pages, all except 1250, 1251 and 1252 are expected to get the
      // double-byte font.
      bool dbcs = codePage != 1252 && codePage != 1250 && codePage != 1251;
      EXPECT_EQ(state.useDbcsFont, dbcs ? TRUE : FALSE);
      EXPECT_EQ(state.dbcsFont != nullptr, dbcs);
      EXPECT_EQ(seen_.runs, 1);
    }
  }
}

TEST_F(SfxMainTest, DoubleByteFontFollowsTheScreenDpi) {
  // 14 pixels at 96 dots per inch, scaled as the program that declares
  // itself DPI aware must scale what it sizes itself.
  for (auto dpi : {std::make_pair(96, 14), {120, 17}, {144, 21}, {192, 28}}) {
    SCOPED_TRACE(dpi.first);
    Fresh();
    PosixSetCodePage(932);
    PosixSetScreenDpi(dpi.first);
    // Empties the window log, so only this run's font creation is searched.
    PosixResetWindows();
    FakeSfx sfx;
    InstallAndRun(sfx.Build());
    const std::vector<std::string>& log = PosixWindowLog();
    // 14 pixels at 96 dpi scaled to 120 gives 17.5, and 17 is expected, so the sizes are
    // truncated; 144 gives 21 and 192 gives 28.
    EXPECT_NE(std::find(log.begin(), log.end(), "font Helv height " + std::to_string(dpi.second)), log.end());
  }
}

// A silent run asks nothing of the window system at start-up: no font, no
// cursor, no shell library (under Wine the first such call starts the
// desktop's process). The dialog's run, for contrast, has all three.
TEST_F(SfxMainTest, SilentRunMakesNoWindowSystemCallAtStartup) {
  struct Case {
    const char* what;
    uint32_t flags;
    const char* tail;
    bool silent;
  } cases[] = {
      {"silent by the file", SFX_SILENT, "", true},
      {"silent by the command line", 0, "-silent", true},
      {"the dialog", 0, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    PosixSetCodePage(932);  // a double-byte system: the dialog would make its font
    PosixResetWindows();
    // Clears the record of system-library loads so that only this run's loads are compared.
    PosixSystemLibraryLoads().clear();
    FakeSfx sfx;
    sfx.flags = c.flags;
    sfx.strings[0] = PosixWindowsPath(TempDir("out"));  // the folder to unzip to
    // A silent run extracts and ends with EXIT_DONE; the dialog case gets EXIT_CANCELLED from the
    // hook's answer.
    EXPECT_EQ(InstallAndRun(sfx.Build(), c.tail), c.silent ? EXIT_DONE : EXIT_CANCELLED);
    EXPECT_EQ(seen_.runs, c.silent ? 0 : 1);
    EXPECT_EQ(state.dbcsFont != nullptr, !c.silent);
    EXPECT_EQ(state.waitCursor != nullptr, !c.silent);
    EXPECT_EQ(PosixSystemLibraryLoads(),
              c.silent ? std::vector<std::string>{} : std::vector<std::string>{"shell32.dll"});
    if (c.silent) {
      // For a silent run the whole window log must be empty, not just free of the font and the
      // cursor.
      EXPECT_EQ(PosixWindowLog(), std::vector<std::string>{});
    }
  }
}

// "-info" counts anywhere on the command line, inside a folder's or a log's
// name too. A silent run then shows nothing and extracts nothing; the log,
// opened before the rule is applied, says why, then holds the info text.
TEST_F(SfxMainTest, InfoInsideAWordEndsASilentRunAndItsLogSaysWhy) {
  const std::string logFolder = TempDir("logs");  // TempDir empties the folder it names
  const std::string logs = PosixWindowsPath(logFolder);
  const std::string out = PosixWindowsPath(TempDir("out"));
  // The cases show that "/S" also gives a silent run, and that "-info" counts even inside the
  // folder's or the log's name.
  struct Case {
    const char* what;
    std::string tail, log;
    int code;
  } cases[] = {
      {"in the log's name", "/S " + out + " -log " + logs + "\\app-info.log", "app-info.log", EXIT_CANCELLED},
      {"in the folder's name", "-silent \"" + out + "\\sys-info\" -log " + logs + "\\run.log", "run.log",
       EXIT_CANCELLED},
      {"nowhere: the run goes on", "-silent " + out + "\\sys-inf -log " + logs + "\\plain.log", "plain.log", EXIT_DONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Fresh();
    PosixResetBoxes();
    FakeSfx sfx;
    sfx.strings = {"", "", "", "", "about this file"};
    // The box transcript must stay empty, because a silent run shows nothing even when "-info" is
    // found.
    EXPECT_EQ(InstallAndRun(sfx.Build(), c.tail.c_str()), c.code);
    EXPECT_TRUE(PosixTranscript().empty());
    ExpectNoDialog();
    const std::string log = ReadFile(logFolder + "/" + c.log);
    // When the run goes on, the log exists but holds nothing.
    if (c.code == EXIT_DONE) {
      EXPECT_EQ(log, "");
      continue;
    }
    // The log holds the reason and then the fifth string, each followed by a blank line in CRLF.
    EXPECT_EQ(log,
              "The command line holds \"-info\" (also inside another word, such as a folder or a file name: "
              "C:\\Tools\\sys-info, app-info.log): the file's information is shown and nothing is extracted."
              "\r\n\r\nabout this file\r\n\r\n");
  }
}

// The caption is used as the title only when SFX_CAPTION is set and the caption is not empty.
// SFX_STARTUP_OKCANCEL has an effect only together with SFX_STARTUP_BUTTONS. An answer of IDNO or
// IDCANCEL ends the run without the dialog.
TEST_F(SfxMainTest, StartupMessageButtonsTitleAndAnswer) {
  struct Case {
    uint32_t flags;
    const char* caption;
    int answer;
    UINT type;
    const char* title;
    bool dialog;
  } cases[] = {
      {0, "", IDOK, MB_TASKMODAL | MB_OK, "Sorvex Self-Extractor", true},
      {SFX_CAPTION, "My Setup", IDOK, MB_TASKMODAL | MB_OK, "My Setup", true},
      {SFX_CAPTION, "", IDOK, MB_TASKMODAL | MB_OK, "Sorvex Self-Extractor", true},
      {0, "My Setup", IDOK, MB_TASKMODAL | MB_OK, "Sorvex Self-Extractor", true},
      {SFX_STARTUP_BUTTONS, "", IDYES, MB_TASKMODAL | MB_YESNO, "Sorvex Self-Extractor", true},
      {SFX_STARTUP_BUTTONS, "", IDNO, MB_TASKMODAL | MB_YESNO, "Sorvex Self-Extractor", false},
      {SFX_STARTUP_BUTTONS | SFX_STARTUP_OKCANCEL, "", IDOK, MB_TASKMODAL | MB_OKCANCEL, "Sorvex Self-Extractor", true},
      {SFX_STARTUP_BUTTONS | SFX_STARTUP_OKCANCEL, "", IDCANCEL, MB_TASKMODAL | MB_OKCANCEL, "Sorvex Self-Extractor",
       false},
      {SFX_STARTUP_OKCANCEL, "", IDOK, MB_TASKMODAL | MB_OK, "Sorvex Self-Extractor", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flags << " " << c.answer);
    Fresh();
    PosixResetBoxes();
    PosixScriptAnswer(c.answer);
    FakeSfx sfx;
    sfx.flags = c.flags;
    // The third string is the start-up message and the fourth is the caption.
    sfx.strings = {"", "", "Read me first", c.caption, ""};
    InstallAndRun(sfx.Build());
    ASSERT_EQ(PosixTranscript().size(), 1u);
    const BoxRecord& box = PosixTranscript()[0];
    EXPECT_EQ(box.text, "Read me first");
    EXPECT_EQ(box.type, c.type);
    EXPECT_EQ(box.title, c.title);
    // The start-up box is task-modal with no owner window.
    EXPECT_FALSE(box.hasOwner);
    EXPECT_EQ(seen_.runs, c.dialog ? 1 : 0);
    if (c.dialog) {
      // The message text is released before the dialog starts.
      EXPECT_TRUE(seen_.startupMessageFreed);
    }
  }
}

TEST_F(SfxMainTest, NoTemplateBlockMeansNoDialog) {
  // Find which allocation is the template copy, then make it fail.
  FakeSfx sfx;
  std::string file = sfx.Build();
  int allocations = 0;
  // The first pass counts the allocations made before the dialog starts; the last of these is
  // taken to be the template copy.
  PosixSetDialogHook([&](const void*, DLGPROC) -> INT_PTR {
    allocations = PosixCallCount(PosixCall::Alloc);
    return 1;
  });
  InstallAndRun(file);
  ASSERT_GT(allocations, 0);
  Fresh();
  // Removes any fault left over before injecting one at the counted allocation.
  PosixClearFaults();
  bool ran = false;
  // Assigning true converts to 1, so the hook still returns 1.
  PosixSetDialogHook([&](const void*, DLGPROC) -> INT_PTR { return ran = true; });
  PosixInjectFault(PosixCall::Alloc, allocations);
  InstallAndRun(file);
  EXPECT_FALSE(ran);
  EXPECT_TRUE(PosixTranscript().empty());
  // Even with no dialog and no box, the clean-up still ran.
  EXPECT_EQ(state.messages, nullptr);  // the clean-up still ran
}

TEST_F(SfxMainTest, ExecutableInADriveRootMakesTheRootCurrent) {
  FakeSfx sfx;
  std::string dir = TempDir("drive");
  WriteFile(dir + "/SETUP.EXE", sfx.Build());
  // Maps drive C: onto the host folder so that "C:\SETUP.EXE" resolves to the written file.
  PosixMapDrive('C', dir);
  PosixSetModuleFileName("C:\\SETUP.EXE");
  LoadConfigFromFile((dir + "/SETUP.EXE").c_str());
  EXPECT_EQ(Run(), EXIT_CANCELLED);  // the dialog closed before a run
  ASSERT_EQ(seen_.runs, 1);
  // The root keeps its trailing backslash when it becomes current.
  EXPECT_EQ(seen_.currentFolder, "C:\\");
}

// A spanned self-extractor on disk 1 in drive A:: its end record lies on the
// last disk, so a file without one at endRecordOffset still starts; the
// first disk is asked for by its label, and giving up ends the program.
TEST_F(SfxMainTest, SpannedFileStartsFromDiskOneWithoutTheEndRecordTest) {
  // Label "PKBACK# 001" is disk 1 and starts without a prompt. A wrong label asks for disk 1, and
  // Cancel ends the run. An empty label gets the missing-label box, and Abort ends the run.
  struct Case {
    const char* label;
    int answer;
    std::vector<std::string> boxes;
    bool dialog;
  } cases[] = {
      {"PKBACK# 001", 0, {}, true},
      {"PKBACK# 002", IDCANCEL, {"Please insert disk 1 in drive A:."}, false},
      {"",
       IDABORT,
       {"The disk in the drive appears to be\nmissing or has an incorrect label.\nInsert disk number 1."},
       false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    Fresh();
    PosixResetBoxes();
    FakeSfx sfx;
    sfx.flags = SFX_SPANNED;
    std::string file = sfx.Build();
    // Overwrites the end record's signature; the stub CRC does not cover it, so only the
    // end-record check could catch this.
    file.replace(sfx.endRecordOffset, 4, "NONE");  // outside the stub CRC
    std::string dir = TempDir("disk1");
    WriteFile(dir + "/SETUP.EXE", file);
    // The drive is reported as removable, which the disk-label prompts depend on.
    PosixMapDrive('A', dir, DRIVE_REMOVABLE);
    PosixSetVolumeLabel('A', c.label);
    PosixSetModuleFileName("A:\\SETUP.EXE");
    LoadConfigFromFile((dir + "/SETUP.EXE").c_str());
    // An answer is scripted only for the cases that expect a box.
    if (c.answer) PosixScriptAnswer(c.answer);
    // In all three cases the exit code is EXIT_CANCELLED: either the hook closed the dialog or the
    // prompt was refused.
    EXPECT_EQ(Run(), EXIT_CANCELLED);  // the dialog closed before a run
    std::vector<std::string> texts;
    for (const BoxRecord& b : PosixTranscript()) texts.push_back(b.text);
    EXPECT_EQ(texts, c.boxes);
    EXPECT_EQ(seen_.runs, c.dialog ? 1 : 0);
  }
}

// ---- Helpers of start-up ------------------------------------------------------------

TEST_F(SfxMainTest, LongExeNameReplacesOnlyTheLastComponent) {
  // The matched long name replaces only the last component, and the separator written before it is
  // kept. A name that matches nothing leaves the path unchanged.
  std::string dir = TempDir("names");
  WriteFile(dir + "/LongFileName Setup.exe", "x");
  std::string folder = PosixWindowsPath(dir);
  struct Case {
    std::string path, expected;
  } cases[] = {
      {folder + "\\LongFile*.exe", folder + "\\LongFileName Setup.exe"},
      {folder + "/longfile?ame*", folder + "/LongFileName Setup.exe"},
      {folder + "\\missing.exe", folder + "\\missing.exe"},
  };
  for (const Case& c : cases) {
    char path[EXE_PATH_SIZE];
    strcpy(path, c.path.c_str());
    UseLongExeName(path);
    EXPECT_EQ(std::string(path), c.expected);
  }
  // A long form beyond the 260 bytes that the buffer once held replaces the
  // short one whole.
  std::string deep = dir + "/" + std::string(120, 'd');
  // Creates a 120-character folder, so that the long form of the path ends up far longer than its
  // short form.
  ASSERT_EQ(system(("mkdir -p '" + deep + "'").c_str()), 0);
  WriteFile(deep + "/" + std::string(130, 'n') + ".exe", "x");
  std::string shortForm = PosixWindowsPath(deep) + "\\nnn*";
  // The short form must fit the buffer, or the strcpy below would overflow it.
  ASSERT_LT(shortForm.size(), (size_t)EXE_PATH_SIZE);
  char path[EXE_PATH_SIZE];
  strcpy(path, shortForm.c_str());
  UseLongExeName(path);
  // The long name is 130 characters plus ".exe" and replaces the wildcard component whole.
  EXPECT_EQ(std::string(path), PosixWindowsPath(deep) + "\\" + std::string(130, 'n') + ".exe");
}

TEST_F(SfxMainTest, ReleaseWorkBuffersClosesAndMarksEverything) {
  FakeSfx sfx;
  Install(sfx.Build());
  // The slide window is allocated by hand, because AllocateWorkBuffers fills in only the input and
  // output buffers.
  state.SlideWindow = (BYTE*)LocalAlloc(LPTR, WINDOW_ALLOC);
  AllocateWorkBuffers();
  ASSERT_NE(state.inputBuffer, nullptr);
  ASSERT_NE(state.OutputStage, nullptr);
  strcpy(state.exePath, PosixWindowsPath(hostPath_).c_str());
  // Runs under the guard so that an abort inside OpenOwnFile returns here as aborted=true rather
  // than leaving the test.
  ASSERT_FALSE(RunUnderStartupGuard([] { OpenOwnFile(); }).aborted);
  // Gives outputFile an open handle, so the release has a second file to close.
  state.outputFile = _lopen(state.exePath, OF_READ);
  ReleaseWorkBuffers();
  EXPECT_EQ(state.SlideWindow, nullptr);
  EXPECT_EQ(state.inputBuffer, nullptr);
  EXPECT_EQ(state.OutputStage, nullptr);
  EXPECT_EQ(state.archiveFile, 0);
  EXPECT_EQ(state.outputFile, 0);
  // A second call, with everything already released, must be harmless.
  ReleaseWorkBuffers();  // nothing left to release
}

}  // namespace
