// sorvex-build's icon reader: DIB and PNG images told apart and described,
// insane headers refused with a reason, .ico directories read without a
// byte outside the file, and the icon group written for the images.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "damaged_copies.h"
#include "format/byte_order.h"
#include "io/build_error.h"
#include "pe/icon_file.h"

namespace {

using testing::HasSubstr;
using testing::StartsWith;

struct DibHeader {
  int32_t width = 16, doubleHeight = 32;
  uint16_t planes = 1, bits = 32;
  uint32_t headerSize = 40, compression = 0, colorsUsed = 0;
};

// An icon DIB with exactly the bytes its header asks for (minus `missing`):
// header, colour table, colour rows and mask rows, rows padded to 32 bits.
std::string Dib(const DibHeader& h, size_t missing = 0) {
  std::string d(h.headerSize, '\0');
  uint8_t* p = (uint8_t*)&d[0];
  WriteLe32(p, h.headerSize);
  WriteLe32(p + 4, (uint32_t)h.width);
  WriteLe32(p + 8, (uint32_t)h.doubleHeight);
  WriteLe16(p + 12, h.planes);
  WriteLe16(p + 14, h.bits);
  WriteLe32(p + 16, h.compression);
  WriteLe32(p + 32, h.colorsUsed);
  size_t colors = h.colorsUsed ? h.colorsUsed : (h.bits <= 8 ? 1u << h.bits : 0);
  size_t rows = (size_t)std::max(h.doubleHeight / 2, 0), width = (size_t)std::max(h.width, 0);
  size_t body = 4 * colors + rows * ((width * h.bits + 31) / 32 * 4 + (width + 31) / 32 * 4);
  d.append(body - missing, '\x5a');
  return d;
}

DibHeader Header(int32_t width, int32_t doubleHeight, uint16_t bits) {
  DibHeader h;
  h.width = width, h.doubleHeight = doubleHeight, h.bits = bits;
  return h;
}

// The PNG signature and an IHDR chunk (its CRC not checked here).
std::string Png(uint32_t width, uint32_t height, uint8_t depth, uint8_t colorType, const char* type = "IHDR",
                uint32_t length = 13) {
  std::string d = "\x89PNG\r\n\x1a\n";
  auto be32 = [&](uint32_t v) {
    for (int shift = 24; shift >= 0; shift -= 8) d += (char)(v >> shift);
  };
  be32(length);
  d += type;
  be32(width);
  be32(height);
  d += (char)depth;
  d += (char)colorType;
  d += std::string(3, '\0');
  be32(0);
  return d;
}

std::string Describe(const std::string& image) {
  IconShape shape;
  std::string problem;
  return DescribeIconImage(image, &shape, &problem) ? IconShapeText(shape) : "refused: " + problem;
}

TEST(IconFileTest, ImagesAreDescribedFromTheirOwnHeaders) {
  DibHeader v5 = Header(48, 96, 32);
  v5.headerSize = 124;
  DibHeader shortTable = Header(32, 64, 8);
  shortTable.colorsUsed = 16;
  const struct {
    std::string image;
    const char* expected;
  } cases[] = {
      {Dib(Header(16, 32, 1)), "16x16 1bpp"},
      {Dib(Header(32, 64, 4)), "32x32 4bpp"},
      {Dib(shortTable), "32x32 8bpp"},
      {Dib(Header(24, 48, 24)), "24x24 24bpp"},
      {Dib(Header(256, 512, 32)), "256x256 32bpp"},
      {Dib(Header(1, 2, 16)), "1x1 16bpp"},
      {Dib(v5), "48x48 32bpp"},
      {Png(256, 256, 8, 6), "256x256 32bpp (PNG)"},
      {Png(64, 32, 16, 0), "64x32 16bpp (PNG)"},
      {Png(16, 16, 4, 3), "16x16 4bpp (PNG)"},
      {Png(16, 16, 16, 2), "16x16 48bpp (PNG)"},
      {Png(1, 1, 8, 4), "1x1 16bpp (PNG)"},
  };
  for (const auto& c : cases) EXPECT_EQ(Describe(c.image), c.expected) << c.expected;
}

TEST(IconFileTest, InsaneImagesAreRefusedWithTheReason) {
  DibHeader huge = Header(16, 32, 32), rle = Header(16, 32, 8), planes = huge, table4 = Header(16, 32, 4),
            table32 = huge;
  huge.headerSize = 125;
  rle.compression = 1;
  planes.planes = 2;
  table4.colorsUsed = 17;
  table32.colorsUsed = 300;
  const struct {
    std::string image;
    const char* problem;
  } cases[] = {
      {"", "neither a PNG image nor a DIB"},
      {std::string(39, '\0'), "neither a PNG image nor a DIB"},
      {std::string("\x0c\0\0\0\x10\0\x10\0\1\0\x20\0", 12) + std::string(1024, '\0'),
       "neither a PNG image nor a DIB"},  // BITMAPCOREHEADER
      {Dib(huge), "neither a PNG image nor a DIB"},
      {Dib(Header(0, 32, 32)), "a DIB image of width 0 and height 32"},
      {Dib(Header(257, 514, 32)), "a DIB image of width 257 and height 514"},
      {Dib(Header(-16, 32, 32)), "a DIB image of width -16"},
      {Dib(Header(16, 31, 32)), "height 31; an icon's DIB is 1 to 256 pixels wide and twice"},
      {Dib(Header(16, -32, 32)), "height -32"},
      {Dib(Header(16, 0, 32)), "height 0"},
      {Dib(planes), "a DIB image with a plane count of 2 and 32 bits per pixel"},
      {Dib(Header(16, 32, 3)), "a DIB image with a plane count of 1 and 3 bits per pixel"},
      {Dib(rle), "a compressed DIB image"},
      {Dib(table4), "a colour table of 17 entries"},
      {Dib(table32), "a colour table of 300 entries"},
      {Dib(Header(16, 32, 32), 1), "a DIB image cut short: its header asks for 1128 bytes, and it has 1127"},
      {Dib(Header(16, 32, 4), 65), "cut short"},  // the colour table itself
      {"\x89PNG\r\n\x1a\n", "a PNG image without its IHDR header"},
      {Png(16, 16, 8, 6).substr(0, 32), "a PNG image without its IHDR header"},
      {Png(16, 16, 8, 6, "IHDX"), "a PNG image without its IHDR header"},
      {Png(16, 16, 8, 6, "IHDR", 12), "a PNG image without its IHDR header"},
      {Png(0, 16, 8, 6), "a PNG image of 0x16 pixels"},
      {Png(16, 257, 8, 6), "a PNG image of 16x257 pixels"},
      {Png(0x80000000u, 16, 8, 6), "a PNG image of 2147483648x16 pixels"},
      {Png(16, 16, 8, 1), "an unknown colour type or bit depth"},
      {Png(16, 16, 8, 7), "an unknown colour type or bit depth"},
      {Png(16, 16, 3, 0), "an unknown colour type or bit depth"},
      {Png(16, 16, 4, 2), "an unknown colour type or bit depth"},
      {Png(16, 16, 16, 3), "an unknown colour type or bit depth"},
      {Png(16, 16, 200, 6), "an unknown colour type or bit depth"},
  };
  for (const auto& c : cases)
    EXPECT_THAT(Describe(c.image), testing::AllOf(testing::StartsWith("refused: "), HasSubstr(c.problem)));
}

// An .ico file of the images, each entry's size as the image has it.
std::string IcoFile(const std::vector<std::pair<int, std::string>>& images) {
  std::string f(6 + 16 * images.size(), '\0');
  WriteLe16((uint8_t*)&f[2], 1);
  WriteLe16((uint8_t*)&f[4], (uint16_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    uint8_t* e = (uint8_t*)&f[6 + 16 * i];
    e[0] = e[1] = (uint8_t)images[i].first;  // 256 becomes 0
    WriteLe16(e + 4, 1);
    WriteLe16(e + 6, 32);
    WriteLe32(e + 8, (uint32_t)images[i].second.size());
    WriteLe32(e + 12, (uint32_t)f.size());
    f += images[i].second;
  }
  return f;
}

std::string ParseProblem(std::string_view file) {
  try {
    ParseIconFile(file, "x.ico");
  } catch (const BuildError& e) {
    return e.what();
  }
  return "";
}

TEST(IconFileTest, FilesAreReadImageByImage) {
  const std::string dib = Dib(Header(16, 32, 32)), png = Png(256, 256, 8, 6);
  const std::string file = IcoFile({{16, dib}, {256, png}});
  std::vector<IconImage> images = ParseIconFile(file, "x.ico");
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].data, dib);
  EXPECT_EQ(images[1].data, png);
  EXPECT_EQ(std::string((const char*)images[1].entry, 12), file.substr(6 + 16, 12));
  // 0 in the directory is 256, and nothing else.
  EXPECT_EQ(ParseProblem(IcoFile({{0, dib}})), "x.ico: image 1 of 1: the directory says 256x256, the image is 16x16");
  // The most images taken, and one more.
  std::vector<std::pair<int, std::string>> many(kIconImageLimit, {16, dib});
  EXPECT_EQ(ParseProblem(IcoFile(many)), "");
  many.push_back({16, dib});
  EXPECT_EQ(ParseProblem(IcoFile(many)), "x.ico: the icon file holds 65 images; at most 64 are taken");
  // An offset and a size that together wrap around 32 bits.
  std::string wrap = IcoFile({{16, dib}});
  WriteLe32((uint8_t*)&wrap[6 + 12], 0xFFFFFFF0u);
  WriteLe32((uint8_t*)&wrap[6 + 8], 0x20);
  EXPECT_THAT(ParseProblem(wrap), HasSubstr("image 1 of 1 lies outside the file"));
}

// Every prefix and every single-bit change of a file either reads or is
// refused; none reads a byte outside it.
TEST(IconFileTest, CutAndFlippedFilesStayInBounds) {
  const std::string file = IcoFile({{16, Dib(Header(16, 32, 4))}, {32, Png(32, 32, 8, 6)}});
  ASSERT_EQ(ParseProblem(file), "");
  // Every cut is refused; a flipped bit may leave a file that reads.
  ForEachDamagedCopy(file, [](std::string_view copy, Damage what) {
    const std::string problem = ParseProblem(copy);
    if (what.cut || !problem.empty()) {
      EXPECT_THAT(problem, StartsWith("x.ico: ")) << what.Text();
    }
  });
}

TEST(IconFileTest, GroupListsTheImagesByResourceId) {
  const std::string file = IcoFile({{16, Dib(Header(16, 32, 32))}, {32, Dib(Header(32, 64, 8))}});
  const std::string group = GroupIconData(ParseIconFile(file, "x.ico"), 1);
  // The directory header as the file has it, then each entry's first 12
  // bytes and its ID.
  EXPECT_EQ(group, file.substr(0, 6) + file.substr(6, 12) + std::string("\x01\x00", 2) + file.substr(22, 12) +
                       std::string("\x02\x00", 2));
  std::vector<GroupIconEntry> entries = ParseGroupIcon(group, "x.exe");
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[1].id, 2);
  EXPECT_EQ(std::string((const char*)entries[1].entry, 12), file.substr(22, 12));

  const struct {
    std::string data;
    const char* problem;
  } damaged[] = {
      {group.substr(0, 5), "x.exe: its icon group is not an icon directory"},
      {std::string("\0\0\2\0", 4) + group.substr(4), "x.exe: its icon group is not an icon directory"},
      {group.substr(0, group.size() - 1), "x.exe: its icon group of 2 images is cut short"},
  };
  for (const auto& d : damaged) {
    std::string data = d.data;
    data.shrink_to_fit();
    try {
      ParseGroupIcon(data, "x.exe");
      ADD_FAILURE() << d.problem;
    } catch (const BuildError& e) {
      EXPECT_STREQ(e.what(), d.problem);
    }
  }
}

}  // namespace
