// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// The resource section of a PE image as a tree the builder can change:
// type -> name -> language -> data, read from the section with every offset
// checked, and written back as a whole new section at the same address.
//
// A resource section starts with the root directory. Each directory is a
// 16-byte header (characteristics, time stamp, version, the counts of named
// and numbered entries) followed by 8-byte entries, the named ones first:
// a name (an ID, or with the top bit set the offset of a counted UTF-16
// string) and the offset of a subdirectory (top bit set) or of a 16-byte
// data entry (the data's RVA, its size, a code page, a reserved word). All
// offsets are from the start of the section except the data's RVA. The tree
// is always three levels deep: types, names, languages.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pe/pe_image.h"

// The resource types the builder works with.
enum : uint16_t {
  RESOURCE_TYPE_ICON = 3,
  RESOURCE_TYPE_GROUP_ICON = 14,
  RESOURCE_TYPE_VERSION = 16,
  RESOURCE_TYPE_MANIFEST = 24,
};

// A type or a name: a number, or a string kept as the file has it.
struct ResourceKey {
  bool named = false;
  uint16_t id = 0;      // when !named
  std::u16string name;  // when named

  static ResourceKey Id(uint16_t id) {
    ResourceKey k;
    k.id = id;
    return k;
  }
  bool Is(uint16_t number) const { return !named && id == number; }
  bool operator==(const ResourceKey& o) const { return named == o.named && id == o.id && name == o.name; }
};

struct ResourceLanguage {
  uint16_t language = 0;
  uint32_t codePage = 0;
  std::string data;
};

struct ResourceName {
  ResourceKey key;
  std::vector<ResourceLanguage> languages;  // ascending
};

struct ResourceType {
  ResourceKey key;
  std::vector<ResourceName> names;  // named entries first (as read), then IDs ascending
};

// The whole tree. Each level keeps the order a directory must have (named
// entries first, numbered entries by ascending ID); the routines that add
// entries keep it.
struct ResourceTree {
  uint32_t timeDateStamp = 0;  // of the root directory, kept as read
  std::vector<ResourceType> types;

  ResourceType* FindType(uint16_t type);
  const ResourceType* FindType(uint16_t type) const;
  // The first language of type/name, or nullptr.
  ResourceLanguage* Find(uint16_t type, uint16_t name);
  const ResourceLanguage* Find(uint16_t type, uint16_t name) const;
  // Adds type/name/language, or replaces its data when it is there already.
  void Put(uint16_t type, uint16_t name, uint16_t language, const std::string& data);
  // Drops a whole type with every name and language in it.
  void RemoveType(uint16_t type);
  // Drops one name (every language of it); a type left empty goes too.
  void Remove(uint16_t type, uint16_t name);
};

// The most resources (leaves) a tree may hold: far more than any program
// carries, few enough that a crafted tree cannot make the reader spin.
const size_t kResourceLimit = 4096;

// Reads the tree from a resource section: `section` holds `size` bytes
// that the image maps at `rva`. Throws BuildError naming `label` for any
// offset outside the section, a tree of the wrong depth or too many
// entries.
ResourceTree ParseResourceTree(const uint8_t* section, uint32_t size, uint32_t rva, const std::string& label);

// The tree as section bytes for address `rva`: all directories (breadth
// first), then the name strings, then the data entries, then the data; the
// data entries and each resource's data start 8-byte aligned.
std::string SerializeResourceTree(const ResourceTree& tree, uint32_t rva);

// ---- In a PE image ------------------------------------------------------------

// Where an image keeps its resources: the section that the resource data
// directory points into.
struct ResourceSection {
  SectionHeader section;
  uint32_t index = 0;         // in the section table
  uint32_t directory = 0;     // file offset of the data directory entry
  uint32_t directoryRva = 0;  // what it says
  uint32_t directorySize = 0;
};

// Finds the resource section; false when the image has no resources (no
// directory entry, or an empty one). Throws when the directory points
// outside every section.
bool FindResourceSection(const uint8_t* image, uint64_t size, const PeLayout& pe, const std::string& label,
                         ResourceSection* found);

// The image's resources (an empty tree when it has none).
ResourceTree ReadResources(const uint8_t* image, uint64_t size, const PeLayout& pe, const std::string& label);

// Writes the tree as the image's resource section, which must be the last
// section in the file and in memory, start where the directory points and
// end the file: it may then grow or shrink. Updates the section header, the
// resource data directory, SizeOfImage and SizeOfInitializedData. Throws
// BuildError (naming `label`) when the image is not laid out that way.
void WriteResources(std::vector<uint8_t>& image, const PeLayout& pe, const ResourceTree& tree,
                    const std::string& label);
