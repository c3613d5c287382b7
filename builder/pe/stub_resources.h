// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// What a self-extractor tells Windows about itself before it runs: the
// stub's manifest (its execution level), its version details and its icon,
// changed as the options ask. The stub carries defaults for all three; the
// builder rewrites the stub's resource section, its last section, before it
// adds its own.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "pe/version_info.h"

struct ResourceOptions {
  bool elevate = false;                       // --elevate: level="requireAdministrator"
  std::vector<VersionString> versionStrings;  // --version-info, each key once
  std::string icon;                           // --icon: an .ico file

  bool Any() const { return elevate || !versionStrings.empty() || !icon.empty(); }
};

// Rewrites the stub's resource section as the options ask, or leaves every
// byte as it is when they ask nothing. Throws BuildError for an icon file
// that is not one and for a stub that lacks what an option changes (a
// manifest, a version resource, a resource section that is its last
// section); `label` names the stub.
void ApplyResourceOptions(std::vector<uint8_t>& stub, const PeLayout& pe, const ResourceOptions& options,
                          const std::string& label);
