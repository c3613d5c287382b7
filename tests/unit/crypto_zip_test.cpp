// Traditional decryption and the password check, against entries encrypted
// by Info-ZIP zip and 7z at test time.
#include <sys/stat.h>

#include "codec/crc32.h"
#include "codec/zip_crypto.h"
#include "extract/input_stream.h"
#include "inflate_test_support.h"

namespace {

uint32_t U16(const std::string& b, size_t o) { return (uint8_t)b[o] | (uint8_t)b[o + 1] << 8; }
uint32_t U32(const std::string& b, size_t o) { return U16(b, o) | U16(b, o + 2) << 16; }

// The first entry of a zip file: its local header, where its data begins,
// and its sizes from the central directory (a streamed entry may not have
// them in its local header).
struct ZipEntry {
  std::string localHeader;  // the 26 bytes after the signature
  uint32_t dataOffset = 0, compressedSize = 0;
  int flags = 0, method = 0;
};

ZipEntry FirstEntry(const std::string& zip) {
  ZipEntry e;
  EXPECT_EQ(U32(zip, 0), 0x04034B50u);
  e.localHeader = zip.substr(4, 26);
  e.flags = (int)U16(zip, 6);
  e.method = (int)U16(zip, 8);
  e.dataOffset = 30 + U16(zip, 26) + U16(zip, 28);
  size_t central = zip.find(std::string("PK\x01\x02", 4));
  EXPECT_NE(central, std::string::npos);
  e.compressedSize = U32(zip, central + 20);
  return e;
}

class CryptoTest : public InflateTest {
 protected:
  void SetUp() override {
    InflateTest::SetUp();
    BuildCrc32Table();
    dir_ = TempDir("zips");
  }

  // Opens the archive and sets the state up the way entry extraction does
  // before it checks the password.
  ZipEntry Open(const std::string& zipName, const char* password) {
    std::string path = dir_ + "/" + zipName;
    ZipEntry e = FirstEntry(ReadFile(path));
    memcpy(state.localHeader, e.localHeader.data(), LOCAL_HEADER_SIZE);
    state.entryEncrypted = (e.flags & 1) != 0;
    state.entryHasDescriptor = (e.flags & 8) != 0;
    state.compressedLeft = e.compressedSize;
    state.archiveFile = _lopen(PosixWindowsPath(path).c_str(), OF_READ);
    EXPECT_GT(state.archiveFile, 0);
    _llseek(state.archiveFile, (LONG)e.dataOffset, 0);
    BeginArchiveInput();
    password_ = password ? password : "";
    state.password = password ? &password_[0] : nullptr;
    return e;
  }
  void Close() {
    _lclose(state.archiveFile);
    state.archiveFile = 0;
  }
  void Run(const std::string& command) { ASSERT_EQ(system(("cd " + dir_ + " && " + command).c_str()), 0) << command; }

  std::string dir_, password_;
};

TEST_F(CryptoTest, EntriesEncryptedByZipAnd7zDecryptAndInflate) {
  std::string data = SampleText(70000, 21) + SampleRandom(9000, 22);
  WriteFile(dir_ + "/data.txt", data);
  struct Case {
    const char* zip;
    std::string command;
    bool descriptor;
  } cases[] = {
      {"zip.zip", "zip -q -P 'pa ss' zip.zip data.txt", true},
      {"stream.zip", "zip -q -fz- -P 'pa ss' - - < data.txt > stream.zip", true},
      {"7z.zip", "7z a -bd -tzip -mem=ZipCrypto '-ppa ss' 7z.zip data.txt >/dev/null", false},
      {"7z0.zip", "7z a -bd -tzip -mem=ZipCrypto -mx=0 '-ppa ss' 7z0.zip data.txt >/dev/null", false},
  };
  for (const Case& c : cases) {
    Run(c.command);
    ZipEntry e = Open(c.zip, "pa ss");
    EXPECT_EQ(e.flags & 1, 1) << c.zip;
    EXPECT_EQ((e.flags & 8) != 0, c.descriptor) << c.zip;
    EXPECT_EQ(CheckEntryPassword(), 1) << c.zip;
    EXPECT_EQ(state.compressedLeft, e.compressedSize - 12) << c.zip;
    InflateRun run = FromOpenFile(e.method == 8);
    Close();
    EXPECT_EQ(run.result, 0) << c.zip;
    EXPECT_TRUE(run.output == data) << c.zip;
    EXPECT_EQ(run.compressedLeft, 0u) << c.zip;
  }
}

TEST_F(CryptoTest, WithADescriptorTheCheckByteIsTheTimeNotTheCrc) {
  WriteFile(dir_ + "/data.txt", SampleText(5000, 23));
  Run("zip -q -fz- -P pw - - < data.txt > s.zip");
  std::string zip = ReadFile(dir_ + "/s.zip");
  ASSERT_TRUE(FirstEntry(zip).flags & 8);
  zip.replace(14, 4, std::string(4, '\0'));  // no CRC in the local header
  WriteFile(dir_ + "/s.zip", zip);
  Open("s.zip", "pw");
  EXPECT_EQ(CheckEntryPassword(), 1);
  Close();
}

TEST_F(CryptoTest, WrongPasswordsFailTheHeaderCheck) {
  WriteFile(dir_ + "/data.txt", SampleText(5000, 24));
  Run("zip -q -P right z.zip data.txt");
  Run("7z a -bd -tzip -mem=ZipCrypto -pright 7.zip data.txt >/dev/null");
  for (const char* zip : {"z.zip", "7.zip"}) {
    // The check covers one byte: about one wrong password in 256 passes it,
    // and then its data must not come out right.
    int refused = 0;
    for (const char* wrong : {"Right", "righ", "right ", "wrong", "", "r", "rightright", "x"}) {
      ZipEntry e = Open(zip, wrong);
      if (CheckEntryPassword() == 0) {
        refused++;
      } else {
        InflateRun run = FromOpenFile(e.method == 8);
        EXPECT_FALSE(run.result == 0 && run.output == ReadFile(dir_ + "/data.txt")) << wrong;
      }
      Close();
    }
    EXPECT_GE(refused, 6) << zip;
  }
}

TEST_F(CryptoTest, PasswordBytesAbove127AreTakenUnsigned) {
  WriteFile(dir_ + "/data.txt", SampleText(3000, 25));
  Run("zip -q -P \"$(printf '\\351t\\351')\" z.zip data.txt");
  ZipEntry e = Open("z.zip", "\xe9t\xe9");
  EXPECT_EQ(CheckEntryPassword(), 1);
  InflateRun run = FromOpenFile(e.method == 8);
  Close();
  EXPECT_TRUE(run.output == ReadFile(dir_ + "/data.txt"));
}

// Archives encrypted with a non-ASCII password in the bytes of a legacy
// ANSI code page (Python's codecs give them to zip -P) or in UTF-8. In the
// UTF-8 process code page the password comes typed in UTF-8, and fits
// either; with a legacy process code page it comes in that code page's
// bytes, as always. A password whose form the archive does not hold is
// refused, or, passing the one-byte check by chance, gives wrong data.
TEST_F(CryptoTest, ANonAsciiPasswordFitsInUtf8OrInTheLegacyAnsiForm) {
  std::string data = SampleText(4000, 27);
  WriteFile(dir_ + "/data.txt", data);
  struct Case {
    const char* password;  // in UTF-8
    const char* archiveEncoding;
    UINT legacyCodePage;
    bool utf8Process;
    const char* typed;
    bool fits;
  } cases[] = {
      {"pässword", "cp1252", 1252, true, "pässword", true},
      {"pässword", "utf-8", 1252, true, "pässword", true},
      {"пароль", "cp1251", 1251, true, "пароль", true},
      {"パスワード", "cp932", 932, true, "パスワード", true},
      {"pässword", "cp1252", 1252, false, "p\xe4ssword", true},
      // No cp1251 form of "ä": only the UTF-8 one is tried.
      {"pässword", "cp1252", 1251, true, "pässword", false},
      {"pässword", "cp1252", 1252, true, "pässwort", false},
      // A legacy process takes the typed bytes alone, as before.
      {"pässword", "utf-8", 1252, false, "p\xe4ssword", false},
  };
  // Python writes each case's password bytes to pwN, in one run.
  std::string encode =
      "PYTHONUTF8=1 python3 -c 'import sys; a = sys.argv[1:]\n"
      "for i in range(0, len(a), 2): open(\"pw%d\" % (i // 2), \"wb\").write(a[i].encode(a[i + 1]))'";
  for (const Case& c : cases) encode += " '" + std::string(c.password) + "' " + c.archiveEncoding;
  Run(encode);
  int n = 0;
  for (const Case& c : cases) {
    std::string number = std::to_string(n++), zip = "legacy" + number + ".zip";
    Run("zip -q -P \"$(cat pw" + number + ")\" " + zip + " data.txt");
    PosixSetCodePage(c.legacyCodePage);
    PosixSetUtf8Process(c.utf8Process);
    ZipEntry e = Open(zip, c.typed);
    int fits = CheckEntryPassword();
    InflateRun run = FromOpenFile(e.method == 8);
    Close();
    bool right = run.result == 0 && run.output == data;
    if (c.fits) {
      EXPECT_EQ(fits, 1) << zip;
      EXPECT_TRUE(right) << zip;
    } else {
      EXPECT_FALSE(fits && right) << zip;
    }
  }
}

TEST_F(CryptoTest, AnEmptyEntryHasOnlyTheHeader) {
  WriteFile(dir_ + "/empty.txt", "");
  Run("zip -q -P pw z.zip empty.txt");
  ZipEntry e = Open("z.zip", "pw");
  ASSERT_EQ(e.compressedSize, 12u);
  EXPECT_EQ(CheckEntryPassword(), 1);
  EXPECT_EQ(state.compressedLeft, 0u);
  InflateRun run = FromOpenFile(false);
  Close();
  EXPECT_EQ(run.reads, 0);
  EXPECT_EQ(run.output, "");
}

TEST_F(CryptoTest, WithoutAPasswordNothingIsRead) {
  WriteFile(dir_ + "/data.txt", "abc");
  Run("zip -q -P pw z.zip data.txt");
  ZipEntry e = Open("z.zip", nullptr);
  int reads = PosixCallCount(PosixCall::Read);
  EXPECT_EQ(CheckEntryPassword(), 0);
  EXPECT_EQ(PosixCallCount(PosixCall::Read), reads);
  EXPECT_EQ(state.compressedLeft, e.compressedSize);
  EXPECT_EQ(_llseek(state.archiveFile, 0, 1), (LONG)e.dataOffset);
  Close();
}

TEST_F(CryptoTest, AShortHeaderIsReadError14) {
  strcpy(state.exePath, "C:\\setup.exe");
  WriteFile(dir_ + "/data.txt", "abc");
  Run("zip -q -P pw z.zip data.txt");
  ZipEntry e = Open("z.zip", "pw");
  Close();
  // The same entry in a file that ends 11 bytes into its header.
  WriteFile(dir_ + "/cut.zip", ReadFile(dir_ + "/z.zip").substr(0, e.dataOffset + 11));
  state.archiveFile = _lopen(PosixWindowsPath(dir_ + "/cut.zip").c_str(), OF_READ);
  _llseek(state.archiveFile, (LONG)e.dataOffset, 0);
  BeginArchiveInput();
  GuardResult g = RunUnderStartupGuard([] { CheckEntryPassword(); });
  Close();
  EXPECT_TRUE(g.aborted);
  ASSERT_EQ(PosixTranscript().size(), 1u);
  EXPECT_EQ(PosixTranscript()[0].text,
            "Error reading C:\\setup.exe.  Possible cause: bad disk or file transfer error. <14>");
}

TEST_F(CryptoTest, KeysStartFromTheirConstantsAndMoveWithPlainBytes) {
  InitKeys("");
  EXPECT_EQ(state.zipKeys.k0, 0x12345678u);
  EXPECT_EQ(state.zipKeys.k1, 0x23456789u);
  EXPECT_EQ(state.zipKeys.k2, 0x34567890u);
  // Decrypting a buffer in one call equals byte by byte with DecryptByte
  // and UpdateKeys.
  std::string data = SampleRandom(1000, 26);
  InitKeys("key");
  std::string one = data;
  DecryptBuffer((uint8_t*)&one[0], (uint32_t)one.size());
  ZipKeys after = state.zipKeys;
  InitKeys("key");
  std::string two = data;
  for (char& c : two) {
    c = (char)(c ^ DecryptByte());
    UpdateKeys((uint8_t)c);
  }
  EXPECT_TRUE(one == two);
  EXPECT_EQ(memcmp(&after, &state.zipKeys, sizeof after), 0);
}

}  // namespace
