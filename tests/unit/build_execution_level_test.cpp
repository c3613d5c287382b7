// sorvex-build's execution level: the level a manifest asks for, and the
// one rewrite --elevate makes, found however the XML spells the element.
#include <gtest/gtest.h>

#include <string>

#include "io/build_error.h"
#include "pe/execution_level.h"

namespace {

std::string Elevated(const std::string& manifest) {
  try {
    return ElevatedManifest(manifest, "stub.exe");
  } catch (const BuildError& e) {
    return std::string("error: ") + e.what();
  }
}

TEST(ExecutionLevelTest, LevelsAreReadAndAsInvokerIsElevated) {
  const std::string refused = "error: stub.exe: cannot --elevate: the stub's manifest ";
  const struct {
    std::string manifest;
    const char* level;  // what --list shows
    std::string elevated;
  } cases[] = {
      {R"(<requestedExecutionLevel level="asInvoker" uiAccess="false"/>)", "asInvoker",
       R"(<requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>)"},
      {R"(<requestedExecutionLevel uiAccess='false' level='asInvoker'/>)", "asInvoker",
       R"(<requestedExecutionLevel uiAccess='false' level='requireAdministrator'/>)"},
      {"<requestedExecutionLevel\n  level = \"asInvoker\"></requestedExecutionLevel>", "asInvoker",
       "<requestedExecutionLevel\n  level = \"requireAdministrator\"></requestedExecutionLevel>"},
      {R"(<v3:requestedExecutionLevel level="asInvoker"/>)", "asInvoker",
       R"(<v3:requestedExecutionLevel level="requireAdministrator"/>)"},
      // A '>' inside a quoted value does not end the tag.
      {R"(<requestedExecutionLevel note="a>b" level="asInvoker"/>)", "asInvoker",
       R"(<requestedExecutionLevel note="a>b" level="requireAdministrator"/>)"},
      // Comments do not count, nor elements whose names only begin alike.
      {R"(<!-- <requestedExecutionLevel level="highestAvailable"/> --><requestedExecutionLevels level="x"/>)"
       R"(<requestedExecutionLevel level="asInvoker"/>)",
       "asInvoker",
       R"(<!-- <requestedExecutionLevel level="highestAvailable"/> --><requestedExecutionLevels level="x"/>)"
       R"(<requestedExecutionLevel level="requireAdministrator"/>)"},
      {R"(<requestedExecutionLevel level="requireAdministrator"/>)", "requireAdministrator",
       refused + "asks for level \"requireAdministrator\", not \"asInvoker\""},
      {R"(<requestedExecutionLevel level="highestAvailable"/>)", "highestAvailable",
       refused + "asks for level \"highestAvailable\", not \"asInvoker\""},
      {R"(<requestedExecutionLevel level="AsInvoker"/>)", "AsInvoker",
       refused + "asks for level \"AsInvoker\", not \"asInvoker\""},
      {R"(<requestedExecutionLevel xlevel="asInvoker" uiAccess="false"/>)", "",
       refused + "names no level in its requestedExecutionLevel"},
      {R"(<requestedExecutionLevel level=asInvoker/>)", "", refused + "names no level in its requestedExecutionLevel"},
      {R"(<requestedExecutionLevel level="asInvoker)", "", refused + "names no level in its requestedExecutionLevel"},
      {R"(<a/><requestedExecutionLevel level="asInvoker"/><requestedExecutionLevel level="asInvoker"/>)", "(several)",
       refused + "has 2 requestedExecutionLevel elements, not one"},
      {R"(<assembly><trustInfo/></assembly>)", "", refused + "has no requestedExecutionLevel element"},
      {R"(<!-- <requestedExecutionLevel level="asInvoker"/> -->)", "",
       refused + "has no requestedExecutionLevel element"},
      {R"(<!-- <requestedExecutionLevel level="asInvoker"/>)", "", refused + "has no requestedExecutionLevel element"},
      {"", "", refused + "has no requestedExecutionLevel element"},
      {"<", "", refused + "has no requestedExecutionLevel element"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RequestedExecutionLevel(c.manifest), c.level) << c.manifest;
    EXPECT_EQ(Elevated(c.manifest), c.elevated) << c.manifest;
  }
}

}  // namespace
