#include "pe/stub_resources.h"

#include "io/build_error.h"
#include "io/file_io.h"
#include "pe/execution_level.h"
#include "pe/icon_file.h"
#include "pe/pe_resources.h"
#include "pe/unicode_text.h"

// New resources take the language of those they replace; this one (English,
// United States) when there is none.
static const uint16_t kDefaultLanguage = 0x0409;
// The icon the stub's dialog loads, and the IDs its images get from 1 up.
static const uint16_t kIconGroupId = 1;
static const uint16_t kManifestId = 1;
static const uint16_t kVersionId = 1;

static std::vector<IconImage> ReadIconFile(const std::string& path) {
  MappedFile file(path);
  if (file.size() > kIconFileLimit)
    throw BuildError(path + ": an icon file of " + std::to_string(file.size()) + " bytes; at most " +
                     std::to_string(kIconFileLimit) + " (1 MiB) are taken");
  return ParseIconFile(std::string_view((const char*)file.data(), file.size()), path);
}

static void Elevate(ResourceTree& tree, const std::string& label) {
  ResourceLanguage* manifest = tree.Find(RESOURCE_TYPE_MANIFEST, kManifestId);
  if (!manifest) throw BuildError(label + ": cannot --elevate: the stub has no manifest (RT_MANIFEST 1)");
  manifest->data = ElevatedManifest(manifest->data, label);
}

static void SetVersionStrings(ResourceTree& tree, const std::vector<VersionString>& strings, const std::string& label) {
  ResourceLanguage* resource = tree.Find(RESOURCE_TYPE_VERSION, kVersionId);
  if (!resource)
    throw BuildError(label + ": cannot set --version-info: the stub has no version resource (RT_VERSION 1)");
  VersionInfo info = VersionInfo::Parse(resource->data, label);
  for (const VersionString& s : strings) {
    info.SetString(Widen(s.key.c_str()), s.value, label);
    // A dotted number also goes into the fixed part, which is what Windows
    // compares; other text (a "2.1 beta") stays a string only.
    uint32_t ms, ls;
    const bool file = s.key == "FileVersion", product = s.key == "ProductVersion";
    if ((file || product) && ParseVersionNumbers(Utf16ToUtf8(s.value), &ms, &ls)) {
      info.SetFixed(file ? FIXED_FILE_VERSION_MS : FIXED_PRODUCT_VERSION_MS, ms);
      info.SetFixed(file ? FIXED_FILE_VERSION_LS : FIXED_PRODUCT_VERSION_LS, ls);
    }
  }
  resource->data = info.Serialize();
}

// Every image of the stub's icon gives way to the file's.
static void ReplaceIcon(ResourceTree& tree, const std::vector<IconImage>& images, const std::string& label) {
  uint16_t language = kDefaultLanguage;
  if (const ResourceType* groups = tree.FindType(RESOURCE_TYPE_GROUP_ICON)) {
    for (const ResourceName& group : groups->names) {
      if (!group.key.Is(kIconGroupId))
        throw BuildError(label + ": cannot set --icon: the stub has icons besides icon 1, whose images would go");
      language = group.languages.empty() ? language : group.languages[0].language;
    }
  }
  tree.RemoveType(RESOURCE_TYPE_ICON);
  tree.Remove(RESOURCE_TYPE_GROUP_ICON, kIconGroupId);
  for (size_t i = 0; i < images.size(); i++) tree.Put(RESOURCE_TYPE_ICON, (uint16_t)(i + 1), language, images[i].data);
  tree.Put(RESOURCE_TYPE_GROUP_ICON, kIconGroupId, language, GroupIconData(images, 1));
}

void ApplyResourceOptions(std::vector<uint8_t>& stub, const PeLayout& pe, const ResourceOptions& options,
                          const std::string& label) {
  if (!options.Any()) return;
  // The icon file first: what is wrong with it is the user's to mend.
  std::vector<IconImage> icon;
  if (!options.icon.empty()) icon = ReadIconFile(options.icon);
  ResourceSection section;
  if (!FindResourceSection(stub.data(), stub.size(), pe, label, &section))
    throw BuildError(label + ": the stub has no resources (no .rsrc section) for --elevate, --version-info or --icon");
  ResourceTree tree = ReadResources(stub.data(), stub.size(), pe, label);
  if (options.elevate) Elevate(tree, label);
  if (!options.versionStrings.empty()) SetVersionStrings(tree, options.versionStrings, label);
  if (!icon.empty()) ReplaceIcon(tree, icon, label);
  WriteResources(stub, pe, tree, label);
}
