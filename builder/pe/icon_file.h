// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// Icons: the .ico files that --icon takes, and the icon resources of a PE
// image.
//
// An .ico file starts with a 6-byte directory header (reserved 0, type 1,
// image count) and one 16-byte entry per image: width and height (0 means
// 256), colour count, reserved, planes, bits per pixel, the image's size in
// bytes and its offset in the file. An image is a DIB (BITMAPINFOHEADER or
// a later header of that family, the colour table, the colour bitmap and
// the 1-bit mask, so the header's height is twice the icon's) or a PNG file.
//
// In a PE image each image is an RT_ICON resource of its own, and one
// RT_GROUP_ICON lists them with the same directory, except that its entries
// are 14 bytes: the RT_ICON's 16-bit ID takes the place of the offset.
#pragma once

#include <stdint.h>

#include <string>
#include <string_view>
#include <vector>

// What --icon takes: a file of at most 1 MiB with at most 64 images (an
// icon for every size and colour depth Windows uses has a dozen).
const uint64_t kIconFileLimit = 1u << 20;
const size_t kIconImageLimit = 64;

struct IconImage {
  uint8_t entry[12];  // the directory entry up to the image's size, as the file has it
  std::string data;
};

// What an image is, read from its own header.
struct IconShape {
  uint32_t width = 0, height = 0;
  uint32_t bitsPerPixel = 0;
  bool png = false;
};

// Reads the header of a DIB or PNG icon image. False, with *problem
// saying why, when it is neither, its header is not sane (sizes from 1 to
// 256, one plane, a known bit depth, uncompressed) or a DIB is shorter than
// its header says.
bool DescribeIconImage(std::string_view data, IconShape* shape, std::string* problem);

// "16x16 32bpp", "256x256 32bpp (PNG)".
std::string IconShapeText(const IconShape& shape);

// The images of an .ico file. Throws BuildError naming `label` for a file
// that is not an icon (a cursor, a wrong reserved word), holds no images or
// too many, is larger than kIconFileLimit, has an image outside the file or
// over the directory, an image that is neither a DIB nor a PNG, or an
// entry whose size disagrees with its image.
std::vector<IconImage> ParseIconFile(std::string_view bytes, const std::string& label);

// The RT_GROUP_ICON data listing images whose RT_ICON IDs are firstId,
// firstId + 1, ...
std::string GroupIconData(const std::vector<IconImage>& images, uint16_t firstId);

struct GroupIconEntry {
  uint8_t entry[12];
  uint16_t id = 0;  // of the RT_ICON resource
};

// Reads RT_GROUP_ICON data; throws BuildError naming `label` when it is not
// such a directory.
std::vector<GroupIconEntry> ParseGroupIcon(const std::string& data, const std::string& label);
