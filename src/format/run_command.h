// The command of a file built with --run, "PROGRAM [ARGS]", as the builder
// checks it and the stub starts it: one reading of it for both, so that a
// command the builder takes is one the stub can run.
//
// PROGRAM is a name inside the extraction folder, quoted when it holds
// spaces; ARGS are the file's own arguments. The kind of program comes from
// its extension: a .exe runs itself, a .msi goes to msiexec and a .cmd or
// .bat to cmd.exe.
#pragma once

#include <stddef.h>

enum RunProgramKind { RUN_PROGRAM_NONE, RUN_PROGRAM_EXE, RUN_PROGRAM_MSI, RUN_PROGRAM_SCRIPT };

struct RunCommandParts {
  const char* program;  // the program's name in the command, not terminated
  size_t programLength;
  const char* ownArgs;  // what follows the name (and its closing quote)
  bool quoteOpen;       // the name's opening quote is never closed
};

// Cuts command into its parts; leading spaces are skipped.
void SplitRunCommand(const char* command, RunCommandParts* parts);

// The kind by the name's extension (from its last dot, exactly three
// letters, in any case).
RunProgramKind RunProgramKindOf(const char* name, size_t length);

enum RunCommandVerdict {
  RUN_COMMAND_SOUND = 0,
  RUN_COMMAND_NO_PROGRAM,  // nothing but spaces, or ""
  RUN_COMMAND_OPEN_QUOTE,  // the name's quote is never closed
  RUN_COMMAND_ABSOLUTE,    // a separator first, or a ':' (a drive, a stream)
  RUN_COMMAND_CLIMBS,      // a part made only of dots and spaces, other than "."
  RUN_COMMAND_KIND,        // not a .exe, .msi, .cmd or .bat
  RUN_COMMAND_CHARACTER,   // a control character or * ? " < > | in the name, or
                           // for a .cmd or .bat what cmd.exe reads in quotes
};

// Whether command names a program that the stub can start from inside its
// extraction folder, and nothing outside it.
RunCommandVerdict JudgeRunCommand(const char* command);

// A part of a path made only of dots and spaces: "." or "..", as Windows
// reads such a part once it has trimmed its trailing dots and spaces.
bool IsDotsAndSpaces(const char* part, size_t length);

// cmd.exe reads its command line as a script, and a .cmd or .bat is started
// as `cmd.exe /d /v:off /c ""PATH" ARGS PASSED"`. Inside the double quotes
// around PATH it still expands %...% (with /v:off, ! stays plain), and a '"'
// would end the quotes. Outside them it reads ^ & | < > ( ) as well, and !
// where delayed expansion is on. Control characters are refused in both.
bool HoldsCmdSyntaxInQuotes(const char* text);
bool HoldsCmdSyntax(const char* text);
