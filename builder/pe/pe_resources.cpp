/*
 * Converts between the bytes of a PE resource section and a ResourceTree, and edits that tree.
 * TreeReader walks the three directory levels from the root. It bounds-checks every offset against
 * the section and counts entries, so that directories reached through several parents cannot make
 * the work unbounded. The tree's editing methods keep each level in directory order, so
 * SerializeResourceTree writes the levels without sorting them. SectionWriter grows one string and
 * patches fields by offset, which lets the serializer reserve every directory before it knows
 * where the strings and data will land. ReadResources and WriteResources find the section through
 * the resource data directory.
 */
#include "pe/pe_resources.h"

#include <string.h>

#include <algorithm>

#include "io/build_error.h"
#include "pe/unicode_text.h"
#include "zip/append_bytes.h"

namespace {

// RD_* are byte offsets inside the 16-byte directory header. HIGH_BIT marks a string offset in an
// entry's name field and a subdirectory in its target field.
enum : uint32_t {
  DIRECTORY_HEADER = 16,
  DIRECTORY_ENTRY = 8,
  DATA_ENTRY = 16,
  RD_TIME_STAMP = 4,
  RD_NAMED_COUNT = 12,
  RD_ID_COUNT = 14,
  HIGH_BIT = 0x80000000u,
};

// The entries a reader may visit in all, counting every level: a crafted
// tree whose directories share subdirectories cannot make it spin.
const size_t kEntryVisitLimit = 4 * kResourceLimit;

// ---- Reading ------------------------------------------------------------------

class TreeReader {
 public:
  // label_ is kept by reference, so the reader must be used while the caller's label lives, as
  // ParseResourceTree does.
  TreeReader(const uint8_t* section, uint32_t size, uint32_t rva, const std::string& label)
      : s_(section), size_(size), rva_(rva), label_(label) {}

  ResourceTree Read() {
    ResourceTree tree;
    Need(0, DIRECTORY_HEADER, "the root directory");
    // Only the root directory's time stamp is kept. Those of lower directories are dropped, and
    // SerializeResourceTree writes 0 there.
    tree.timeDateStamp = ReadLe32(s_ + RD_TIME_STAMP);
    for (const Entry& t : Directory(0, "type")) {
      ResourceType type;
      type.key = t.key;
      if (!t.subdirectory) Fail("a type entry points at data, not at a directory of names");
      for (const Entry& n : Directory(t.target, "name")) {
        ResourceName name;
        name.key = n.key;
        if (!n.subdirectory) Fail("a name entry points at data, not at a directory of languages");
        for (const Entry& l : Directory(n.target, "language")) {
          if (l.subdirectory) Fail("a language entry points at a fourth level of directories");
          if (l.key.named) Fail("a language entry has a name, not a language ID");
          // leaves_ counts across the whole tree, not per name.
          if (++leaves_ > kResourceLimit) Fail("more than " + std::to_string(kResourceLimit) + " resources");
          name.languages.push_back(Data(l.target, l.key.id));
        }
        type.names.push_back(std::move(name));
      }
      tree.types.push_back(std::move(type));
    }
    return tree;
  }

 private:
  struct Entry {
    ResourceKey key;
    bool subdirectory = false;
    uint32_t target = 0;  // offset of the subdirectory or of the data entry
  };

  [[noreturn]] void Fail(const std::string& what) const {
    throw BuildError(label_ + ": damaged resource section: " + what);
  }

  // The sum is taken in 64 bits, so a large offset cannot wrap around past size_.
  void Need(uint64_t offset, uint64_t length, const std::string& what) const {
    if (offset + length > size_) Fail(what + " lies outside the section");
  }

  std::vector<Entry> Directory(uint32_t offset, const char* level) {
    const std::string what = std::string("a directory of ") + level + "s";
    Need(offset, DIRECTORY_HEADER, what);
    const uint32_t named = ReadLe16(s_ + offset + RD_NAMED_COUNT);
    // Each count is 16 bits, so one directory lists at most 131070 entries. All of them are
    // bounds-checked before any is read.
    const uint32_t count = named + ReadLe16(s_ + offset + RD_ID_COUNT);
    Need(offset, DIRECTORY_HEADER + (uint64_t)DIRECTORY_ENTRY * count, what);
    // The count grows before the entries are decoded, so a directory reached again through another
    // parent is counted again. That caps the total work even when subdirectories are shared.
    visited_ += count;
    if (visited_ > kEntryVisitLimit) Fail("its directories hold too many entries");
    std::vector<Entry> entries(count);
    for (uint32_t i = 0; i < count; i++) {
      const uint8_t* e = s_ + offset + DIRECTORY_HEADER + DIRECTORY_ENTRY * i;
      const uint32_t nameField = ReadLe32(e), target = ReadLe32(e + 4);
      // The top bit must be set on exactly the first `named` entries. With named 1 and count 3,
      // entry 0 must have it and entries 1 and 2 must not.
      if (((nameField & HIGH_BIT) != 0) != (i < named))
        Fail(what + " does not list its named entries before its numbered ones");
      Entry& entry = entries[i];
      if (i < named) {
        entry.key.named = true;
        entry.key.name = Name(nameField & ~HIGH_BIT);
      } else {
        // The top bit is already known to be clear here, and anything from 0x10000 to 0x7FFFFFFF
        // is refused, so the cast loses nothing.
        if (nameField > 0xFFFF) Fail(what + " has an ID above 65535");
        entry.key.id = (uint16_t)nameField;
      }
      entry.subdirectory = (target & HIGH_BIT) != 0;
      // The offset is taken as it stands: it is bounds-checked only when the next level reads it.
      entry.target = target & ~HIGH_BIT;
    }
    return entries;
  }

  // A counted UTF-16 string: its length in code units, then the units.
  std::u16string Name(uint32_t offset) const {
    Need(offset, 2, "a resource name");
    const uint32_t units = ReadLe16(s_ + offset);
    // The length word is checked first, then 2 × units bytes after it. For units 5 the name needs
    // 12 bytes from offset.
    Need(offset + 2, 2 * (uint64_t)units, "a resource name");
    return Utf16FromBytes(s_ + offset + 2, units);
  }

  ResourceLanguage Data(uint32_t offset, uint16_t language) const {
    Need(offset, DATA_ENTRY, "a data entry");
    const uint8_t* e = s_ + offset;
    const uint32_t dataRva = ReadLe32(e), length = ReadLe32(e + 4);
    // dataRva is an image address. The comparison comes before the unsigned subtraction so that it
    // cannot wrap, and the subtraction gives the data's offset in these bytes.
    if (dataRva < rva_ || (uint64_t)(dataRva - rva_) + length > size_)
      Fail("the data of a resource lies outside the section");
    ResourceLanguage l;
    l.language = language;
    l.codePage = ReadLe32(e + 8);
    // The data is copied, so the tree does not depend on the image buffer after reading.
    l.data.assign((const char*)s_ + (dataRva - rva_), length);
    return l;
  }

  const uint8_t* s_;
  uint32_t size_, rva_;
  const std::string& label_;
  size_t leaves_ = 0, visited_ = 0;
};

// ---- Keeping the order of a directory -------------------------------------------

// The entry for `id` in a list kept in directory order (named entries
// first, then ascending IDs), inserted where it belongs when missing.
template <typename T>
T& FindOrInsert(std::vector<T>& list, uint16_t id) {
  // Named entries are skipped, so the search runs only among the IDs. The first ID not below `id`
  // is either the match or the place to insert that keeps IDs ascending: with IDs 3, 14, 24, id 16
  // goes before 24.
  auto at = std::find_if(list.begin(), list.end(), [&](const T& e) { return !e.key.named && e.key.id >= id; });
  if (at != list.end() && at->key.id == id) return *at;
  T fresh;
  fresh.key = ResourceKey::Id(id);
  // The returned reference stays valid only until the list changes again.
  return *list.insert(at, std::move(fresh));
}

template <typename T>
auto FindId(T& list, uint16_t id) -> decltype(&list[0]) {
  for (auto& e : list)
    if (e.key.Is(id)) return &e;
  return nullptr;
}

}  // namespace

ResourceType* ResourceTree::FindType(uint16_t type) { return FindId(types, type); }
const ResourceType* ResourceTree::FindType(uint16_t type) const { return FindId(types, type); }

ResourceLanguage* ResourceTree::Find(uint16_t type, uint16_t name) {
  ResourceType* t = FindType(type);
  ResourceName* n = t ? FindId(t->names, name) : nullptr;
  // Languages are kept ascending, so the lowest language ID is the one found.
  return n && !n->languages.empty() ? &n->languages[0] : nullptr;
}

const ResourceLanguage* ResourceTree::Find(uint16_t type, uint16_t name) const {
  // Find only searches, so nothing is written through the cast.
  return const_cast<ResourceTree*>(this)->Find(type, name);
}

void ResourceTree::Put(uint16_t type, uint16_t name, uint16_t language, const std::string& data) {
  // A missing type or name is created by the inner FindOrInsert calls.
  std::vector<ResourceLanguage>& languages = FindOrInsert(FindOrInsert(types, type).names, name).languages;
  auto at = std::find_if(languages.begin(), languages.end(),
                         [&](const ResourceLanguage& l) { return l.language >= language; });
  // A new language starts with codePage 0; a language that is already there keeps its code page
  // and only its data changes.
  if (at == languages.end() || at->language != language) {
    at = languages.insert(at, ResourceLanguage());
    at->language = language;
  }
  at->data = data;
}

void ResourceTree::RemoveType(uint16_t type) {
  // Named types never match, since Is compares only numbered keys.
  types.erase(std::remove_if(types.begin(), types.end(), [&](const ResourceType& t) { return t.key.Is(type); }),
              types.end());
}

void ResourceTree::Remove(uint16_t type, uint16_t name) {
  ResourceType* t = FindType(type);
  if (!t) return;
  t->names.erase(
      std::remove_if(t->names.begin(), t->names.end(), [&](const ResourceName& n) { return n.key.Is(name); }),
      t->names.end());
  // An empty type is dropped so that no directory without names gets written.
  if (t->names.empty()) RemoveType(type);
}

ResourceTree ParseResourceTree(const uint8_t* section, uint32_t size, uint32_t rva, const std::string& label) {
  return TreeReader(section, size, rva, label).Read();
}

// ---- Writing ------------------------------------------------------------------------

namespace {

class SectionWriter {
 public:
  // Room for `length` bytes at the next multiple of `alignment`; returns
  // its offset.
  uint32_t Reserve(size_t length, uint32_t alignment) {
    // resize zero-fills both the alignment gap and the reserved bytes. For a size of 0x2A and an
    // alignment of 8, the bytes start at 0x30.
    const size_t at = AlignUp(bytes_.size(), alignment);
    bytes_.resize(at + length, '\0');
    return (uint32_t)at;
  }
  void Put16(uint32_t at, uint16_t v) { WriteLe16(Byte(at), v); }
  void Put32(uint32_t at, uint32_t v) { WriteLe32(Byte(at), v); }
  void PutBytes(uint32_t at, const std::string& data) { memcpy(Byte(at), data.data(), data.size()); }

  // A directory header with room for its entries, which the caller fills
  // with Entry(); `named` of them are named.
  uint32_t Directory(size_t named, size_t count, uint32_t timeDateStamp) {
    // The counts are written as 16-bit values, so a directory must hold no more than 65535 of each
    // kind.
    const uint32_t at = Reserve(DIRECTORY_HEADER + DIRECTORY_ENTRY * count, 8);
    Put32(at + RD_TIME_STAMP, timeDateStamp);
    Put16(at + RD_NAMED_COUNT, (uint16_t)named);
    Put16(at + RD_ID_COUNT, (uint16_t)(count - named));
    return at;
  }
  template <typename T>
  uint32_t Directory(const std::vector<T>& entries, uint32_t timeDateStamp) {
    const size_t named = std::count_if(entries.begin(), entries.end(), [](const T& e) { return e.key.named; });
    return Directory(named, entries.size(), timeDateStamp);
  }
  void Entry(uint32_t directory, size_t index, uint32_t nameField, uint32_t target) {
    const uint32_t at = directory + DIRECTORY_HEADER + DIRECTORY_ENTRY * (uint32_t)index;
    Put32(at, nameField);
    Put32(at + 4, target);
  }
  // The name field of an entry: the ID, or a counted string written here.
  uint32_t NameField(const ResourceKey& key) {
    if (!key.named) return key.id;
    // UTF-16 strings are aligned to 2 bytes.
    const uint32_t at = Reserve(2 + 2 * key.name.size(), 2);
    Put16(at, (uint16_t)key.name.size());
    PutBytes(at + 2, Utf16Bytes(key.name));
    return HIGH_BIT | at;
  }

  const std::string& bytes() const { return bytes_; }

 private:
  // The pointer is taken again on each write, because any Reserve may move the string's storage.
  uint8_t* Byte(uint32_t at) { return (uint8_t*)&bytes_[at]; }
  std::string bytes_;
};

}  // namespace

std::string SerializeResourceTree(const ResourceTree& tree, uint32_t rva) {
  SectionWriter w;
  // The directories, breadth first: the root, the types, the names.
  const uint32_t root = w.Directory(tree.types, tree.timeDateStamp);
  std::vector<uint32_t> typeDirectories;
  for (const ResourceType& t : tree.types) typeDirectories.push_back(w.Directory(t.names, 0));
  std::vector<std::vector<uint32_t>> nameDirectories;
  for (const ResourceType& t : tree.types) {
    nameDirectories.emplace_back();
    // Language directories hold only numbered entries and get a time stamp of 0.
    for (const ResourceName& n : t.names) nameDirectories.back().push_back(w.Directory(0, n.languages.size(), 0));
  }
  // The entries of the upper two levels, with their name strings.
  for (size_t i = 0; i < tree.types.size(); i++) {
    const ResourceType& t = tree.types[i];
    // NameField reserves each string when its entry is written, so the strings follow the
    // directories in the order types and names are visited.
    w.Entry(root, i, w.NameField(t.key), HIGH_BIT | typeDirectories[i]);
    for (size_t j = 0; j < t.names.size(); j++)
      w.Entry(typeDirectories[i], j, w.NameField(t.names[j].key), HIGH_BIT | nameDirectories[i][j]);
  }
  // The data entries, then the data they point at.
  std::vector<std::pair<uint32_t, const ResourceLanguage*>> leaves;
  for (size_t i = 0; i < tree.types.size(); i++) {
    for (size_t j = 0; j < tree.types[i].names.size(); j++) {
      const std::vector<ResourceLanguage>& languages = tree.types[i].names[j].languages;
      for (size_t k = 0; k < languages.size(); k++) {
        const uint32_t entry = w.Reserve(DATA_ENTRY, 8);
        // The name field is the language ID. The target has no top bit, which marks it as a data
        // entry.
        w.Entry(nameDirectories[i][j], k, languages[k].language, entry);
        leaves.push_back({entry, &languages[k]});
      }
    }
  }
  for (const auto& [entry, leaf] : leaves) {
    const uint32_t at = w.Reserve(leaf->data.size(), 8);
    w.PutBytes(at, leaf->data);
    // The section starts at rva, so the data's RVA is rva plus its offset. WriteResources requires
    // that start. The entry's reserved word stays zero from Reserve.
    w.Put32(entry, rva + at);
    w.Put32(entry + 4, (uint32_t)leaf->data.size());
    w.Put32(entry + 8, leaf->codePage);
  }
  return w.bytes();
}

// ---- In a PE image --------------------------------------------------------------------

bool FindResourceSection(const uint8_t* image, uint64_t size, const PeLayout& pe, const std::string& label,
                         ResourceSection* found) {
  (void)size;  // ParsePeHeaders checked that the headers lie in the image
  const uint32_t directory = DataDirectoryOffset(image, pe, DATA_DIRECTORY_RESOURCES);
  // A directory entry with size 0 counts as no resources.
  if (!directory || ReadLe32(image + directory + 4) == 0) return false;
  found->directory = directory;
  found->directoryRva = ReadLe32(image + directory);
  found->directorySize = ReadLe32(image + directory + 4);
  for (uint32_t i = 0; i < pe.sectionCount; i++) {
    SectionHeader s = ReadSectionHeader(image, pe, i);
    // The larger of the two sizes is used, so a section with VirtualSize 0 still counts by its raw
    // size.
    const uint32_t extent = std::max(s.virtualSize, s.rawSize);
    // The subtraction follows the >= test, so it cannot wrap.
    if (found->directoryRva >= s.rva && found->directoryRva - s.rva < extent) {
      found->section = s;
      found->index = i;
      return true;
    }
  }
  throw BuildError(label + ": the resource directory points outside every section");
}

ResourceTree ReadResources(const uint8_t* image, uint64_t size, const PeLayout& pe, const std::string& label) {
  ResourceSection r;
  if (!FindResourceSection(image, size, pe, label, &r)) return ResourceTree();
  const SectionHeader& s = r.section;
  // The 64-bit sum keeps a huge raw offset from wrapping past size.
  if ((uint64_t)s.rawOffset + s.rawSize > size) throw BuildError(label + ": the resource section is cut short");
  // The bytes the file holds and the image maps, from the root directory on.
  const uint32_t mapped = s.virtualSize ? std::min(s.virtualSize, s.rawSize) : s.rawSize;
  const uint32_t root = r.directoryRva - s.rva;
  if (root >= mapped) throw BuildError(label + ": the resource directory lies past the section's data");
  // The bytes start at the root and are paired with directoryRva, so tree offsets and data RVAs
  // share one origin even when the root does not begin the section.
  return ParseResourceTree(image + s.rawOffset + root, mapped - root, r.directoryRva, label);
}

void WriteResources(std::vector<uint8_t>& image, const PeLayout& pe, const ResourceTree& tree,
                    const std::string& label) {
  ResourceSection r;
  if (!FindResourceSection(image.data(), image.size(), pe, label, &r))
    throw BuildError(label + ": the stub has no resource section to change");
  const SectionHeader& s = r.section;
  auto refuse = [&](const std::string& why) {
    throw BuildError(label + ": cannot change the stub's resources: " + why);
  };
  // ReplaceLastSectionData cuts the file at this section's raw offset and recomputes SizeOfImage
  // from it, so any section after it in the file or in memory would be lost or left outside the
  // image.
  if (r.index != pe.sectionCount - 1) refuse("its resource section is not its last section");
  for (uint32_t i = 0; i + 1 < pe.sectionCount; i++) {
    SectionHeader other = ReadSectionHeader(image.data(), pe, i);
    // A section without raw data has no place in the file, so only its RVA is compared.
    if (other.rva >= s.rva || (other.rawSize && other.rawOffset >= s.rawOffset))
      refuse("its resource section is not the last one in memory and in the file");
  }
  // The serializer puts the root at offset 0, so the directory must already start the section for
  // its RVA to stay valid.
  if (r.directoryRva != s.rva) refuse("the resource directory does not start its section");
  // Anything after the section would be cut off by the rewrite.
  if ((uint64_t)s.rawOffset + s.rawSize != image.size()) refuse("the file goes on after its resource section");

  const std::string content = SerializeResourceTree(tree, s.rva);
  ReplaceLastSectionData(image, pe, content);
  // Only the directory's size changes; its RVA is still the section's start.
  WriteLe32(image.data() + r.directory + 4, (uint32_t)content.size());
}
