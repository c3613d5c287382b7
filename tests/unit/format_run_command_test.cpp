// The --run command as the builder judges it and the stub reads it, and the
// characters that cmd.exe reads inside and outside double quotes.
#include "format/run_command.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(RunCommand, ItsPartsAndKind) {
  struct Case {
    const char* command;
    const char* program;
    const char* ownArgs;
    bool quoteOpen;
    RunProgramKind kind;
  } cases[] = {
      {"setup.exe /norestart", "setup.exe", " /norestart", false, RUN_PROGRAM_EXE},
      {"  \"sub dir/Product.MSI\" /qn", "sub dir/Product.MSI", " /qn", false, RUN_PROGRAM_MSI},
      {"install.Cmd", "install.Cmd", "", false, RUN_PROGRAM_SCRIPT},
      {"a.b/run.bat x", "a.b/run.bat", " x", false, RUN_PROGRAM_SCRIPT},
      {"\"open.exe", "open.exe", "", true, RUN_PROGRAM_EXE},
      {"setup.exe2", "setup.exe2", "", false, RUN_PROGRAM_NONE},
      {"setup.com", "setup.com", "", false, RUN_PROGRAM_NONE},
      {"bin.exe/setup", "bin.exe/setup", "", false, RUN_PROGRAM_NONE},
      {"exe", "exe", "", false, RUN_PROGRAM_NONE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    RunCommandParts parts;
    SplitRunCommand(c.command, &parts);
    EXPECT_EQ(std::string(parts.program, parts.programLength), c.program);
    EXPECT_STREQ(parts.ownArgs, c.ownArgs);
    EXPECT_EQ(parts.quoteOpen, c.quoteOpen);
    EXPECT_EQ(RunProgramKindOf(parts.program, parts.programLength), c.kind);
  }
}

// Every part of the path that Windows could read as ".." is refused, not
// only "..": trailing dots and spaces are trimmed from a part.
TEST(RunCommand, Verdicts) {
  struct Case {
    const char* command;
    RunCommandVerdict verdict;
  } cases[] = {
      {"setup.exe", RUN_COMMAND_SOUND},
      {"./bin/setup.exe /q", RUN_COMMAND_SOUND},
      {"\"Program (x86)\\setup(1).cmd\" a&b", RUN_COMMAND_SOUND},  // the file's own arguments are its author's
      {"  ", RUN_COMMAND_NO_PROGRAM},
      {"\"\" x", RUN_COMMAND_NO_PROGRAM},
      {"\"setup.exe /q", RUN_COMMAND_OPEN_QUOTE},
      {"\\setup.exe", RUN_COMMAND_ABSOLUTE},
      {"/tmp/setup.exe", RUN_COMMAND_ABSOLUTE},
      {"C:setup.exe", RUN_COMMAND_ABSOLUTE},
      {"setup.exe:stream.exe", RUN_COMMAND_ABSOLUTE},
      {"..\\setup.exe", RUN_COMMAND_CLIMBS},
      {"a/../../setup.exe", RUN_COMMAND_CLIMBS},
      {"\"a/.. /setup.exe\"", RUN_COMMAND_CLIMBS},
      {"\"a\\. .\\setup.exe\"", RUN_COMMAND_CLIMBS},
      {".../setup.exe", RUN_COMMAND_CLIMBS},
      {"setup.com", RUN_COMMAND_KIND},
      {"setup", RUN_COMMAND_KIND},
      {"set?up.exe", RUN_COMMAND_CHARACTER},
      {"\"a|b.msi\"", RUN_COMMAND_CHARACTER},
      {"set\tup.exe", RUN_COMMAND_CHARACTER},
      {"100%.cmd", RUN_COMMAND_CHARACTER},
      {"100%.exe", RUN_COMMAND_SOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    EXPECT_EQ(JudgeRunCommand(c.command), c.verdict);
  }
}

TEST(RunCommand, WhatCmdReadsInsideAndOutsideQuotes) {
  struct Case {
    const char* text;
    bool inQuotes, outside;
  } cases[] = {
      {"C:\\Program Files (x86)\\Product", false, true},
      {"C:\\Tools & Co\\a^b <x> |y|", false, true},
      {"C:\\Wow!", false, true},  // plain with /v:off, but not left to the registry outside quotes
      {"C:\\100%", true, true},
      {"C:\\a\"b", true, true},
      {"C:\\a\rb", true, true},
      {"/quiet INSTALLDIR=C:\\Product", false, false},
      {"", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(HoldsCmdSyntaxInQuotes(c.text), c.inQuotes);
    EXPECT_EQ(HoldsCmdSyntax(c.text), c.outside);
  }
}

}  // namespace
