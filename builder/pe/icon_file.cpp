/*
 * Checks .ico files and their images and converts between the file's directory and the
 * RT_GROUP_ICON layout. ParseIconFile validates the header and each 16-byte entry, copies each
 * image out and has DescribeIconImage read the image's own PNG or DIB header, so that its size can
 * be compared with the entry's. Each IconImage keeps the first 12 bytes of its entry, the part
 * both layouts share, so GroupIconData can build a group directory by appending a 16-bit ID to
 * each, and ParseGroupIcon reads such a directory back. PNG's fields are big-endian and are read
 * by ReadBe32.
 */
#include "pe/icon_file.h"

#include <string.h>

#include "io/build_error.h"
#include "zip/append_bytes.h"

namespace {

enum : uint32_t {
  ICON_HEADER = 6,
  ICON_FILE_ENTRY = 16,
  ICON_GROUP_ENTRY = 14,
  ENTRY_BYTES = 8,    // the image's size, in both kinds of entry
  ENTRY_OFFSET = 12,  // the image's offset, in a file's entry
  ICON_TYPE = 1,
  CURSOR_TYPE = 2,
  // BITMAPINFOHEADER and its successors
  BI_SIZE = 0,
  BI_WIDTH = 4,
  BI_HEIGHT = 8,
  BI_PLANES = 12,
  BI_BIT_COUNT = 14,
  BI_COMPRESSION = 16,
  BI_COLORS_USED = 32,
  BITMAPINFOHEADER_SIZE = 40,
  BITMAPV5HEADER_SIZE = 124,
  BI_RGB = 0,
  // PNG: the signature, then IHDR (length, type, width, height, depth, colour type)
  PNG_SIGNATURE = 8,
  PNG_IHDR_LENGTH = 13,
  PNG_WIDTH = 16,
  PNG_HEIGHT = 20,
  PNG_DEPTH = 24,
  PNG_COLOR_TYPE = 25,
  PNG_HEADER_END = 33,  // with the IHDR's CRC
  LARGEST_ICON = 256,
};

const uint8_t kPngSignature[PNG_SIGNATURE] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

uint32_t ReadBe32(const uint8_t* p) { return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | p[3]; }

// Both sides run from 1 to 256, the range an icon directory can express with one byte per side and
// 0 standing for 256.
bool SaneSize(uint32_t width, uint32_t height) {
  return width >= 1 && width <= LARGEST_ICON && height >= 1 && height <= LARGEST_ICON;
}

std::string SizeText(uint32_t width, uint32_t height) { return std::to_string(width) + "x" + std::to_string(height); }

bool DescribePng(const uint8_t* p, size_t size, IconShape* shape, std::string* problem) {
  // size must reach PNG_HEADER_END before any field is read: 8 bytes of signature, 8 of IHDR
  // length and type, 13 of IHDR data and 4 of CRC make 33. The IHDR must be the first chunk, and
  // its length must be exactly 13.
  if (size < PNG_HEADER_END || ReadBe32(p + PNG_SIGNATURE) != PNG_IHDR_LENGTH ||
      memcmp(p + PNG_SIGNATURE + 4, "IHDR", 4) != 0) {
    *problem = "a PNG image without its IHDR header";
    return false;
  }
  shape->png = true;
  shape->width = ReadBe32(p + PNG_WIDTH);
  shape->height = ReadBe32(p + PNG_HEIGHT);
  if (!SaneSize(shape->width, shape->height)) {
    *problem = "a PNG image of " + std::to_string(shape->width) + "x" + std::to_string(shape->height) +
               " pixels; icons are 1 to 256 pixels wide and high";
    return false;
  }
  // Channels per colour type (grey, -, RGB, palette, grey+alpha, -, RGBA)
  // and the depths each allows, as bit sets.
  static const uint8_t channels[7] = {1, 0, 3, 1, 2, 0, 4};
  static const uint32_t depths[7] = {0x10116, 0, 0x10100, 0x116, 0x10100, 0, 0x10100};
  const uint8_t depth = p[PNG_DEPTH], colorType = p[PNG_COLOR_TYPE];
  // Bit d of depths[colorType] is set when depth d is allowed for that colour type. A depth above
  // 16 is refused first, so the shift stays within 32 bits, and the colour types with no channels
  // have no allowed depths. bitsPerPixel is channels times depth; for example, RGBA at depth 8
  // would give 4 * 8 = 32.
  if (colorType > 6 || depth > 16 || !(depths[colorType] >> depth & 1)) {
    *problem = "a PNG image with an unknown colour type or bit depth";
    return false;
  }
  shape->bitsPerPixel = channels[colorType] * depth;
  return true;
}

bool DescribeDib(const uint8_t* p, size_t size, IconShape* shape, std::string* problem) {
  // The caller has checked for at least 40 bytes, so the fixed fields read here lie inside the
  // data; headerSize is also checked against size before the whole image is sized from it.
  const uint32_t headerSize = ReadLe32(p + BI_SIZE);
  if (headerSize < BITMAPINFOHEADER_SIZE || headerSize > BITMAPV5HEADER_SIZE || headerSize > size) {
    *problem = "neither a PNG image nor a DIB (BITMAPINFOHEADER) image";
    return false;
  }
  const int32_t width = (int32_t)ReadLe32(p + BI_WIDTH), doubleHeight = (int32_t)ReadLe32(p + BI_HEIGHT);
  const uint16_t bits = ReadLe16(p + BI_BIT_COUNT);
  const uint32_t colorsUsed = ReadLe32(p + BI_COLORS_USED);
  // The DIB's height covers both the colour bitmap and the mask, so it must be even, and half of
  // it is the icon's height: 64 gives 32. Negative widths and heights fail these checks as well.
  if (width < 1 || doubleHeight < 2 || doubleHeight % 2 || !SaneSize((uint32_t)width, (uint32_t)doubleHeight / 2)) {
    *problem = "a DIB image of width " + std::to_string(width) + " and height " + std::to_string(doubleHeight) +
               "; an icon's DIB is 1 to 256 pixels wide and twice its height (1 to 256) high";
    return false;
  }
  if (ReadLe16(p + BI_PLANES) != 1 || (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)) {
    *problem = "a DIB image with a plane count of " + std::to_string(ReadLe16(p + BI_PLANES)) + " and " +
               std::to_string(bits) + " bits per pixel; icons have one plane of 1, 4, 8, 16, 24 or 32";
    return false;
  }
  if (ReadLe32(p + BI_COMPRESSION) != BI_RGB) {
    *problem = "a compressed DIB image; icons are uncompressed";
    return false;
  }
  // More than 256 colours is refused at every depth, and at a depth of 8 or less the count may not
  // exceed 2^bits, the most that depth can index.
  if (colorsUsed > 256 || (bits <= 8 && colorsUsed > (1u << bits))) {
    *problem = "a DIB image with a colour table of " + std::to_string(colorsUsed) + " entries";
    return false;
  }
  shape->png = false;
  shape->width = (uint32_t)width;
  shape->height = (uint32_t)doubleHeight / 2;
  shape->bitsPerPixel = bits;
  // Header, colour table, colour rows and mask rows (each row padded to 32
  // bits): at most 124 + 1024 + 256 * (1024 + 32) bytes, so no overflow.
  const uint64_t colors = colorsUsed ? colorsUsed : (bits <= 8 ? 1u << bits : 0);
  const uint64_t needed =
      headerSize + 4 * colors +
      (uint64_t)shape->height * ((shape->width * bits + 31) / 32 * 4 + (shape->width + 31) / 32 * 4);
  if (needed > size) {
    *problem = "a DIB image cut short: its header asks for " + std::to_string(needed) + " bytes, and it has " +
               std::to_string(size);
    return false;
  }
  return true;
}

}  // namespace

bool DescribeIconImage(std::string_view data, IconShape* shape, std::string* problem) {
  const uint8_t* p = (const uint8_t*)data.data();
  *shape = IconShape();
  if (data.size() >= PNG_SIGNATURE && memcmp(p, kPngSignature, PNG_SIGNATURE) == 0)
    return DescribePng(p, data.size(), shape, problem);
  if (data.size() < BITMAPINFOHEADER_SIZE) {
    *problem = "neither a PNG image nor a DIB (BITMAPINFOHEADER) image";
    return false;
  }
  return DescribeDib(p, data.size(), shape, problem);
}

std::string IconShapeText(const IconShape& shape) {
  return SizeText(shape.width, shape.height) + " " + std::to_string(shape.bitsPerPixel) + "bpp" +
         (shape.png ? " (PNG)" : "");
}

std::vector<IconImage> ParseIconFile(std::string_view bytes, const std::string& label) {
  auto refuse = [&](const std::string& why) -> BuildError { return BuildError(label + ": " + why); };
  const uint8_t* p = (const uint8_t*)bytes.data();
  if (bytes.size() > kIconFileLimit)
    throw refuse("an icon file of " + std::to_string(bytes.size()) + " bytes; at most " +
                 std::to_string(kIconFileLimit) + " (1 MiB) are taken");
  // The reserved word must be 0 and the type must be 1; type 2 is refused by name as a cursor.
  if (bytes.size() < ICON_HEADER || ReadLe16(p) != 0) throw refuse("not an icon file (no icon directory)");
  const uint16_t type = ReadLe16(p + 2), count = ReadLe16(p + 4);
  if (type == CURSOR_TYPE) throw refuse("a cursor file, not an icon");
  if (type != ICON_TYPE) throw refuse("not an icon file (its directory has type " + std::to_string(type) + ")");
  if (count == 0) throw refuse("the icon file holds no images");
  if (count > kIconImageLimit)
    throw refuse("the icon file holds " + std::to_string(count) + " images; at most " +
                 std::to_string(kIconImageLimit) + " are taken");
  // The directory's end is computed in 64 bits and checked against the file's size before any
  // entry is read, so each e below lies inside the data. Example: 3 images need 6 + 3 * 16 = 54
  // bytes.
  const uint64_t directoryEnd = ICON_HEADER + (uint64_t)ICON_FILE_ENTRY * count;
  if (directoryEnd > bytes.size())
    throw refuse("the icon directory of " + std::to_string(count) + " images runs past the end of the file");

  std::vector<IconImage> images(count);
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = p + ICON_HEADER + ICON_FILE_ENTRY * i;
    const std::string which = "image " + std::to_string(i + 1) + " of " + std::to_string(count);
    const uint32_t length = ReadLe32(e + ENTRY_BYTES), offset = ReadLe32(e + ENTRY_OFFSET);
    if (length == 0) throw refuse(which + " is empty");
    if (offset < directoryEnd) throw refuse(which + " overlaps the icon directory");
    // The 64-bit sum keeps a large offset plus length from wrapping and passing the check.
    if ((uint64_t)offset + length > bytes.size())
      throw refuse(which + " lies outside the file (bytes " + std::to_string(offset) + " to " +
                   std::to_string((uint64_t)offset + length) + " of " + std::to_string(bytes.size()) + ")");
    IconImage& image = images[i];
    // Only the first 12 bytes of the entry are kept: the 4-byte offset has no meaning outside this
    // file, and a group entry puts an ID in its place.
    memcpy(image.entry, e, sizeof image.entry);
    image.data = std::string(bytes.substr(offset, length));
    IconShape shape;
    std::string problem;
    if (!DescribeIconImage(bytes.substr(offset, length), &shape, &problem)) throw refuse(which + " is " + problem);
    // In the directory, 0 stands for 256.
    const uint32_t width = e[0] ? e[0] : (uint32_t)LARGEST_ICON, height = e[1] ? e[1] : (uint32_t)LARGEST_ICON;
    if (width != shape.width || height != shape.height)
      throw refuse(which + ": the directory says " + SizeText(width, height) + ", the image is " +
                   SizeText(shape.width, shape.height));
  }
  return images;
}

// The output is the header (0, type 1 and the count) followed by 14 bytes per image: its kept
// 12-byte entry and its ID. With firstId 5 and three images, the IDs are 5, 6 and 7.
std::string GroupIconData(const std::vector<IconImage>& images, uint16_t firstId) {
  std::string out;
  AppendU16(out, 0);
  AppendU16(out, ICON_TYPE);
  AppendU16(out, (uint16_t)images.size());
  for (size_t i = 0; i < images.size(); i++) {
    out.append((const char*)images[i].entry, sizeof images[i].entry);
    AppendU16(out, (uint16_t)(firstId + i));
  }
  return out;
}

std::vector<GroupIconEntry> ParseGroupIcon(const std::string& data, const std::string& label) {
  const uint8_t* p = (const uint8_t*)data.data();
  if (data.size() < ICON_HEADER || ReadLe16(p) != 0 || ReadLe16(p + 2) != ICON_TYPE)
    throw BuildError(label + ": its icon group is not an icon directory");
  const uint16_t count = ReadLe16(p + 4);
  // Only the header and the length of the listed entries are checked: 6 + 14 * count bytes must be
  // present, and any bytes after them are ignored. The entries' sizes and IDs are copied as they
  // are.
  if (ICON_HEADER + (uint64_t)ICON_GROUP_ENTRY * count > data.size())
    throw BuildError(label + ": its icon group of " + std::to_string(count) + " images is cut short");
  std::vector<GroupIconEntry> entries(count);
  for (uint32_t i = 0; i < count; i++) {
    const uint8_t* e = p + ICON_HEADER + ICON_GROUP_ENTRY * i;
    memcpy(entries[i].entry, e, sizeof entries[i].entry);
    entries[i].id = ReadLe16(e + sizeof entries[i].entry);
  }
  return entries;
}
