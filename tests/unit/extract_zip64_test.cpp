// ZIP64 in the walk: 64-bit sizes from the local header's ZIP64 field,
// 64-bit data descriptors, the ZIP64 end record and its locator, an archive
// that Python's zipfile writes that way, and ZIP64 fields that are missing,
// short or claim more than the file holds.
#include "extract_fixture.h"

namespace {

const char kInvalidHeader[] = "Invalid ZIP header.  Possible cause: file transfer error.";
const char kEntryDataShort[] = "Error reading D:\\setup.exe.  Possible cause: bad disk or file transfer error. <2>";

std::string Le64(uint64_t v) { return Le32((uint32_t)v) + Le32((uint32_t)(v >> 32)); }

// A ZIP64 extra field of the given 64-bit values.
std::string Zip64Field(const std::vector<uint64_t>& values) {
  std::string data;
  for (uint64_t v : values) data += Le64(v);
  return Le16(1) + Le16((uint16_t)data.size()) + data;
}

// A stored entry as a ZIP64 writer leaves it: both 32-bit sizes at
// 0xFFFFFFFF, the true ones in the field (uncompressed first).
ZipEntry Stored64(const std::string& name, const std::string& data) {
  ZipEntry e = Stored(name, data);
  e.extra = Zip64Field({data.size(), data.size()});
  e.compressedSize = e.uncompressedSize = 0xFFFFFFFFu;
  return e;
}

// The archive with a ZIP64 end record (of recordSize bytes after its size
// field, zeros but for the first) and its locator in front of the end record.
std::string WithZip64End(const ZipImage& z, uint64_t recordSize = 44) {
  std::string record = "PK\6\6" + Le64(recordSize) + std::string(44, '\0');
  std::string locator = "PK\6\7" + Le32(0) + Le64(z.endStart) + Le32(1);
  return z.bytes.substr(0, z.endStart) + record + locator + z.bytes.substr(z.endStart);
}

class Zip64Test : public ExtractTest {};

TEST_F(Zip64Test, EntriesWithZip64SizesAndEndRecordsComeOutWhole) {
  std::string big(5000, 'x');
  for (size_t i = 0; i < big.size(); i++) big[i] = (char)(i * 7);
  // A ZIP64 entry with a data descriptor: its sizes are 64-bit too.
  ZipEntry described = Stored64("d/described.bin", big);
  described.flags = 0x8;
  described.descriptor = "PK\7\x08" + Le32(described.crc) + Le64(big.size()) + Le64(big.size());
  // A field whose values the 32-bit sizes do not ask for: they stand as they are.
  ZipEntry plainSizes = Stored("plain.txt", "plain");
  plainSizes.extra = Zip64Field({99, 99});
  ZipImage z = BuildZip({Stored64("a.txt", "alpha"), described, plainSizes, Stored("b.txt", "bravo")});
  OpenArchive(WithZip64End(z));
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
  EXPECT_EQ(ReadFile(Host("out/a.txt")), "alpha");
  EXPECT_EQ(ReadFile(Host("out/d/described.bin")), big);
  EXPECT_EQ(ReadFile(Host("out/plain.txt")), "plain");
  EXPECT_EQ(ReadFile(Host("out/b.txt")), "bravo");
  EXPECT_EQ(state.filesExtracted, 4);
}

// Python's zipfile: force_zip64 puts the field in every local header; a
// file-count limit of 1 makes it write the ZIP64 end record and locator.
TEST_F(Zip64Test, PythonZipfileWithForcedZip64AndEndRecords) {
  std::string dir = TempDir("py");
  std::string script =
      "import zipfile\n"
      "zipfile.ZIP_FILECOUNT_LIMIT = 1\n"
      "with zipfile.ZipFile('" +
      dir +
      "/p.zip', 'w', zipfile.ZIP_DEFLATED) as z:\n"
      "    for name, data in (('one.txt', b'first ' * 3000), ('sub/two.bin', bytes(range(256)) * 40)):\n"
      "        with z.open(name, 'w', force_zip64=True) as f:\n"
      "            f.write(data)\n";
  WriteFile(dir + "/make.py", script);
  ASSERT_EQ(system(("python3 " + dir + "/make.py").c_str()), 0);
  std::string zip = ReadFile(dir + "/p.zip");
  ASSERT_NE(zip.find("PK\6\6"), std::string::npos) << "no ZIP64 end record";
  ASSERT_NE(zip.find(std::string("\1\0\x10\0", 4)), std::string::npos) << "no ZIP64 field";
  OpenArchive(zip);
  EXPECT_EQ(Run(), 0);
  EXPECT_TRUE(BoxTexts().empty()) << BoxTexts()[0];
  std::string first, second;
  for (int i = 0; i < 3000; i++) first += "first ";
  for (int i = 0; i < 40 * 256; i++) second += (char)(i & 0xFF);
  EXPECT_EQ(ReadFile(Host("out/one.txt")), first);
  EXPECT_EQ(ReadFile(Host("out/sub/two.bin")), second);
  EXPECT_EQ(state.filesExtracted, 2);
}

// Every way a ZIP64 field can fail its entry, and ZIP64 end records whose
// size runs past the file: one box, the run ends, nothing after is written.
TEST_F(Zip64Test, MissingShortOrOversizedZip64FieldsGiveOneBox) {
  const std::string data = "data of the subject";
  auto withField = [&](const std::string& extra, uint32_t compressed, uint32_t uncompressed) {
    ZipEntry e = Stored("f.txt", data);
    e.extra = extra;
    e.compressedSize = compressed;
    e.uncompressedSize = uncompressed;
    return e;
  };
  const uint32_t n = (uint32_t)data.size(), mark = 0xFFFFFFFFu;
  const uint64_t wrap = 1ull << 32;
  struct Case {
    const char* what;
    ZipEntry subject;
    uint64_t endRecordSize;  // of the ZIP64 end record in front of the end record
    std::string box;
  } cases[] = {
      {"no field", withField("", mark, mark), 44, kInvalidHeader},
      {"no field, compressed only", withField("", mark, n), 44, kInvalidHeader},
      {"one value for two", withField(Zip64Field({n}), mark, mark), 44, kInvalidHeader},
      {"an empty field", withField(Zip64Field({}), mark, n), 44, kInvalidHeader},
      {"a field of 7 bytes", withField(Le16(1) + Le16(7) + std::string(7, '\0'), n, mark), 44, kInvalidHeader},
      {"2^32 + size", withField(Zip64Field({n, wrap + n}), mark, mark), 44, kEntryDataShort},
      {"2^63", withField(Zip64Field({n, 1ull << 63}), mark, mark), 44, kEntryDataShort},
      {"2^64 - 1", withField(Zip64Field({n, ~0ull}), mark, mark), 44, kEntryDataShort},
      {"end record of 2^64 - 1", Stored("f.txt", data), ~0ull, kInvalidHeader},
      {"end record of 2^63", Stored("f.txt", data), 1ull << 63, kInvalidHeader},
      {"end record of 2^32 + 44", Stored("f.txt", data), wrap + 44, kInvalidHeader},
      {"end record past the end", Stored("f.txt", data), 1000, kInvalidHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    StartOver(WithZip64End(BuildZip({Stored("before.txt", "before"), c.subject, Stored("after.txt", "after")}),
                           c.endRecordSize));
    PosixInjectFault(PosixCall::Read, 500);  // a run that goes round in circles ends
    EXPECT_EQ(Run(), 2);
    EXPECT_EQ(BoxTexts(), std::vector<std::string>{c.box});
    EXPECT_LT(PosixCallCount(PosixCall::Read), 500);
    EXPECT_EQ(ReadFile(Host("out/before.txt")), "before");
  }
}

}  // namespace
