// builder/pe: the stub's PE image and its resources, the stub CRC and the PE checksum.
//
// The execution level in an application manifest (RT_MANIFEST): the
// `level` attribute of its requestedExecutionLevel element, which tells
// Windows whether to start the program as the user who invoked it
// ("asInvoker") or to ask for an administrator first
// ("requireAdministrator").
//
// The manifest is XML, but the builder needs only this one attribute: it
// finds the element by name (with or without a namespace prefix) outside
// comments, and its attribute in the element's start tag.
#pragma once

#include <string>

// The level the manifest asks for ("asInvoker", "requireAdministrator",
// "highestAvailable", as written); "" when it has no requestedExecutionLevel
// element or the element has no level; "(several)" when the manifest has
// more than one such element.
std::string RequestedExecutionLevel(const std::string& manifest);

// The manifest with its one level="asInvoker" rewritten as
// level="requireAdministrator" (with the same quotes). Throws BuildError
// naming `label` unless the manifest has exactly one requestedExecutionLevel
// element and its level is asInvoker.
std::string ElevatedManifest(const std::string& manifest, const std::string& label);
