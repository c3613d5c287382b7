// sorvex-build's resource tree: read from a section written here by hand,
// written back byte for byte, damaged sections refused by name, and never a
// read outside the section (ASan watches the sweeps).
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "damaged_copies.h"
#include "format/byte_order.h"
#include "io/build_error.h"
#include "pe/pe_resources.h"

using testing::StartsWith;

namespace {

const uint32_t kRva = 0x1000;

// One icon group (type 14, name 1, language 0x0409) holding "ABCD":
//   0  root directory, one ID entry: 14 -> directory at 24
//   24 type directory, one ID entry: 1 -> directory at 48
//   48 name directory, one ID entry: 0x0409 -> data entry at 72
//   72 data entry: RVA kRva + 88, 4 bytes, code page 1252
//   88 the data
std::vector<uint8_t> HandMadeSection() {
  std::vector<uint8_t> s(92, 0);
  auto directory = [&](uint32_t at, uint32_t id, uint32_t target) {
    WriteLe16(&s[at + 14], 1);
    WriteLe32(&s[at + 16], id);
    WriteLe32(&s[at + 20], target);
  };
  directory(0, 14, 0x80000000 | 24);
  directory(24, 1, 0x80000000 | 48);
  directory(48, 0x0409, 72);
  WriteLe32(&s[72], kRva + 88);
  WriteLe32(&s[76], 4);
  WriteLe32(&s[80], 1252);
  memcpy(&s[88], "ABCD", 4);
  return s;
}

// A type with a name of its own, holding one resource.
ResourceType NamedType(const char16_t* type, const ResourceKey& name, const ResourceLanguage& leaf) {
  ResourceType t;
  t.key.named = true;
  t.key.name = type;
  t.names.resize(1);
  t.names[0].key = name;
  t.names[0].languages.push_back(leaf);
  return t;
}

// "" when the section parses, else the refusal's text.
std::string Problem(const std::vector<uint8_t>& section, uint32_t size) {
  try {
    ParseResourceTree(section.data(), size, kRva, "stub.exe");
  } catch (const BuildError& e) {
    return e.what();
  }
  return "";
}

TEST(ResourceTreeTest, ReadsAHandMadeSection) {
  std::vector<uint8_t> s = HandMadeSection();
  ResourceTree tree = ParseResourceTree(s.data(), (uint32_t)s.size(), kRva, "stub.exe");
  ASSERT_EQ(tree.types.size(), 1u);
  EXPECT_TRUE(tree.types[0].key.Is(14));
  ASSERT_EQ(tree.types[0].names.size(), 1u);
  EXPECT_TRUE(tree.types[0].names[0].key.Is(1));
  ASSERT_EQ(tree.types[0].names[0].languages.size(), 1u);
  const ResourceLanguage& l = tree.types[0].names[0].languages[0];
  EXPECT_EQ(l.language, 0x0409);
  EXPECT_EQ(l.codePage, 1252u);
  EXPECT_EQ(l.data, "ABCD");
  EXPECT_EQ(tree.Find(14, 1), &l);
  EXPECT_EQ(tree.Find(14, 2), nullptr);
  EXPECT_EQ(tree.Find(3, 1), nullptr);
}

TEST(ResourceTreeTest, WritesTheHandMadeLayoutBack) {
  std::vector<uint8_t> s = HandMadeSection();
  ResourceTree tree = ParseResourceTree(s.data(), (uint32_t)s.size(), kRva, "stub.exe");
  EXPECT_EQ(SerializeResourceTree(tree, kRva), std::string(s.begin(), s.end()));
}

TEST(ResourceTreeTest, DamagedSectionsAreRefusedByName) {
  struct Case {
    const char* what;
    std::function<void(std::vector<uint8_t>&)> damage;
    uint32_t size;  // 0: all of it
    const char* message;
  } cases[] = {
      {"cut before the root's end", nullptr, 10, "the root directory lies outside the section"},
      {"more entries than fit", [](auto& s) { WriteLe16(&s[14], 10); }, 0, "a directory of types lies outside"},
      {"type directory past the end", [](auto& s) { WriteLe32(&s[20], 0x80000000 | 0x7FFFFFF0); }, 0,
       "a directory of names lies outside"},
      {"type entry points at data", [](auto& s) { WriteLe32(&s[20], 72); }, 0, "a type entry points at data"},
      {"name entry points at data", [](auto& s) { WriteLe32(&s[44], 72); }, 0, "a name entry points at data"},
      {"language entry points at a directory", [](auto& s) { WriteLe32(&s[68], 0x80000000 | 48); }, 0,
       "a language entry points at a fourth level of directories"},
      {"data entry past the end", [](auto& s) { WriteLe32(&s[68], 80); }, 0, "a data entry lies outside"},
      {"data before the section", [](auto& s) { WriteLe32(&s[72], kRva - 4); }, 0,
       "the data of a resource lies outside"},
      {"data past the end", [](auto& s) { WriteLe32(&s[76], 5); }, 0, "the data of a resource lies outside"},
      {"data size wrapping around", [](auto& s) { WriteLe32(&s[76], 0xFFFFFFF0); }, 0,
       "the data of a resource lies outside"},
      {"a named count without names", [](auto& s) { WriteLe16(&s[12], 1), WriteLe16(&s[14], 0); }, 0,
       "a directory of types does not list its named entries before its numbered ones"},
      {"an ID entry among named ones", [](auto& s) { WriteLe32(&s[16], 0x80000000 | 88); }, 0,
       "a directory of types does not list its named entries before its numbered ones"},
      {"an ID above 65535", [](auto& s) { WriteLe32(&s[16], 0x10003); }, 0,
       "a directory of types has an ID above 65535"},
      {"a name past the end",
       [](auto& s) { WriteLe16(&s[12], 1), WriteLe16(&s[14], 0), WriteLe32(&s[16], 0x80000000 | 91); }, 0,
       "a resource name lies outside"},
      {"a name longer than the section",
       [](auto& s) { WriteLe16(&s[12], 1), WriteLe16(&s[14], 0), WriteLe32(&s[16], 0x80000000 | 88); }, 0,
       "a resource name lies outside"},  // 0x4241 units of "AB..."
      {"a named language",
       [](auto& s) { WriteLe16(&s[60], 1), WriteLe16(&s[62], 0), WriteLe32(&s[64], 0x80000000 | 84); }, 0,
       "a language entry has a name"},  // an empty name, in the data entry's reserved word
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> s = HandMadeSection();
    if (c.damage) c.damage(s);
    EXPECT_THAT(Problem(s, c.size ? c.size : (uint32_t)s.size()),
                testing::StartsWith(std::string("stub.exe: damaged resource section: ") + c.message))
        << c.what;
  }
}

// Every prefix and every single-bit change of a section either reads or is
// refused; none reads a byte outside it.
TEST(ResourceTreeTest, CutAndFlippedSectionsStayInBounds) {
  ResourceTree tree;
  tree.Put(3, 1, 0x0409, std::string(40, 'i'));
  tree.Put(3, 2, 0x0409, "icon two");
  tree.Put(14, 1, 0x0409, "group");
  tree.Put(24, 1, 0x0407, "<manifest/>");
  ResourceKey first;
  first.named = true;
  first.name = u"FIRST";
  tree.types.insert(tree.types.begin(), NamedType(u"MYDATA", first, {0, 0, "named"}));
  const std::string written = SerializeResourceTree(tree, kRva);
  EXPECT_EQ(Problem(std::vector<uint8_t>(written.begin(), written.end()), (uint32_t)written.size()), "");
  // Every cut is refused; a flipped bit may leave a section that reads.
  ForEachDamagedCopy(written, [](std::string_view copy, Damage what) {
    const std::vector<uint8_t> section(copy.begin(), copy.end());  // exactly that long
    const std::string problem = Problem(section, (uint32_t)section.size());
    if (what.cut || !problem.empty()) {
      EXPECT_THAT(problem, StartsWith("stub.exe: ")) << what.Text();
    }
  });
}

// A small section whose directories all share one subdirectory would name
// millions of resources; the reader stops early.
TEST(ResourceTreeTest, SharedDirectoriesCannotMultiplyTheWork) {
  struct Case {
    uint32_t types, names;
    const char* message;
  } cases[] = {
      {5000, 1, "more than 4096 resources"},
      {1, 20000, "its directories hold too many entries"},
  };
  for (const Case& c : cases) {
    // root (c.types entries) -> one type directory (c.names entries) ->
    // one name directory -> one data entry of no data.
    const uint32_t typeDir = 16 + 8 * c.types, nameDir = typeDir + 16 + 8 * c.names, data = nameDir + 24;
    std::vector<uint8_t> s(data + 16, 0);
    WriteLe16(&s[14], (uint16_t)c.types);
    for (uint32_t i = 0; i < c.types; i++)
      WriteLe32(&s[16 + 8 * i], i), WriteLe32(&s[20 + 8 * i], 0x80000000 | typeDir);
    WriteLe16(&s[typeDir + 14], (uint16_t)c.names);
    for (uint32_t i = 0; i < c.names; i++)
      WriteLe32(&s[typeDir + 16 + 8 * i], i), WriteLe32(&s[typeDir + 20 + 8 * i], 0x80000000 | nameDir);
    WriteLe16(&s[nameDir + 14], 1);
    WriteLe32(&s[nameDir + 20], data);
    WriteLe32(&s[data], kRva);
    EXPECT_EQ(Problem(s, (uint32_t)s.size()), std::string("stub.exe: damaged resource section: ") + c.message);
  }
}

TEST(ResourceTreeTest, NamesAndOrderSurviveAndNewEntriesTakeTheirPlace) {
  ResourceTree tree;
  tree.Put(16, 1, 0x0409, "version");
  tree.Put(3, 7, 0x0409, "seven");
  tree.Put(3, 2, 0x0409, "two");
  tree.Put(3, 2, 0x0407, "two, German");
  tree.types.insert(tree.types.begin(), NamedType(u"ZZ", ResourceKey::Id(9), {0x0409, 65001, "named type"}));
  tree.Put(3, 5, 0x0409, "five");  // between 2 and 7
  tree.Put(1, 1, 0x0409, "one");   // after the named type, before 3

  const std::string written = SerializeResourceTree(tree, kRva);
  // The root directory: one named entry, then three numbered ones.
  EXPECT_EQ(ReadLe16((const uint8_t*)written.data() + 12), 1);
  EXPECT_EQ(ReadLe16((const uint8_t*)written.data() + 14), 3);
  ResourceTree back = ParseResourceTree((const uint8_t*)written.data(), (uint32_t)written.size(), kRva, "x");
  std::string order;
  for (const ResourceType& t : back.types) {
    order += t.key.named ? std::string(t.key.name.begin(), t.key.name.end()) : std::to_string(t.key.id);
    order += ":";
    for (const ResourceName& n : t.names) {
      order += std::to_string(n.key.id) + "(";
      for (const ResourceLanguage& l : n.languages) order += std::to_string(l.language) + "=" + l.data + ";";
      order += ")";
    }
    order += " ";
  }
  EXPECT_EQ(order,
            "ZZ:9(1033=named type;) 1:1(1033=one;) 3:2(1031=two, German;1033=two;)5(1033=five;)7(1033=seven;) "
            "16:1(1033=version;) ");
  EXPECT_EQ(back.types[0].names[0].languages[0].codePage, 65001u);
}

TEST(ResourceTreeTest, PutReplacesAndRemoveDropsEmptyTypes) {
  ResourceTree tree;
  tree.Put(24, 1, 0x0409, "old");
  tree.Find(24, 1)->codePage = 1252;
  tree.Put(24, 1, 0x0409, "new");
  ASSERT_NE(tree.Find(24, 1), nullptr);
  EXPECT_EQ(tree.Find(24, 1)->data, "new");
  EXPECT_EQ(tree.Find(24, 1)->codePage, 1252u);
  EXPECT_EQ(tree.FindType(24)->names[0].languages.size(), 1u);
  tree.Put(24, 2, 0x0409, "two");
  tree.Remove(24, 1);
  EXPECT_EQ(tree.Find(24, 1), nullptr);
  EXPECT_NE(tree.Find(24, 2), nullptr);
  tree.Remove(24, 2);
  EXPECT_EQ(tree.FindType(24), nullptr);
  EXPECT_TRUE(tree.types.empty());
  EXPECT_EQ(SerializeResourceTree(tree, kRva), std::string(16, '\0'));
}

}  // namespace
