// The --run command: its parts, its kind of program and the checks that the
// builder makes when the file is built and the stub again before it starts
// the program. Plain loops over bytes: the stub has no C runtime.
#include "format/run_command.h"

#include <stdint.h>

void SplitRunCommand(const char* command, RunCommandParts* parts) {
  const char* p = command;
  while (*p == ' ') p++;
  char end = ' ';
  if (*p == '"') end = *p++;
  parts->program = p;
  while (*p && *p != end) p++;
  parts->programLength = (size_t)(p - parts->program);
  parts->quoteOpen = end == '"' && *p != '"';
  if (end == '"' && *p == '"') p++;
  parts->ownArgs = p;
}

RunProgramKind RunProgramKindOf(const char* name, size_t length) {
  size_t dot = length;
  for (size_t i = 0; i < length; i++)
    if (name[i] == '.') dot = i;
  if (dot == length || length - dot != 4) return RUN_PROGRAM_NONE;
  // The three letters of the extension, lower-cased (bit 5 set on letters;
  // anything else then matches no extension).
  uint32_t extension = ((uint32_t)(uint8_t)name[dot + 1] | (uint32_t)(uint8_t)name[dot + 2] << 8 |
                        (uint32_t)(uint8_t)name[dot + 3] << 16) |
                       0x202020;
  switch (extension) {
    case 'e' | 'x' << 8 | 'e' << 16:
      return RUN_PROGRAM_EXE;
    case 'm' | 's' << 8 | 'i' << 16:
      return RUN_PROGRAM_MSI;
    case 'c' | 'm' << 8 | 'd' << 16:
    case 'b' | 'a' << 8 | 't' << 16:
      return RUN_PROGRAM_SCRIPT;
  }
  return RUN_PROGRAM_NONE;
}

bool IsDotsAndSpaces(const char* part, size_t length) {
  for (size_t i = 0; i < length; i++)
    if (part[i] != '.' && part[i] != ' ') return false;
  return length > 0;
}

static bool IsSeparator(char c) { return c == '\\' || c == '/'; }

static bool HoldsAny(const char* text, size_t length, const char* characters) {
  for (size_t i = 0; i < length; i++) {
    if ((uint8_t)text[i] < ' ') return true;
    for (const char* c = characters; *c; c++)
      if (text[i] == *c) return true;
  }
  return false;
}

static size_t Length(const char* text) {
  size_t n = 0;
  while (text[n]) n++;
  return n;
}

static const char kInQuotes[] = "%\"";
static const char kOutsideQuotes[] = "%\"^&|<>()!";
static const char kNotInNames[] = "*?\"<>|";

bool HoldsCmdSyntaxInQuotes(const char* text) { return HoldsAny(text, Length(text), kInQuotes); }

bool HoldsCmdSyntax(const char* text) { return HoldsAny(text, Length(text), kOutsideQuotes); }

RunCommandVerdict JudgeRunCommand(const char* command) {
  RunCommandParts parts;
  SplitRunCommand(command, &parts);
  const char* name = parts.program;
  const size_t length = parts.programLength;
  if (parts.quoteOpen) return RUN_COMMAND_OPEN_QUOTE;
  if (length == 0) return RUN_COMMAND_NO_PROGRAM;
  if (IsSeparator(name[0])) return RUN_COMMAND_ABSOLUTE;
  for (size_t i = 0; i < length; i++)
    if (name[i] == ':') return RUN_COMMAND_ABSOLUTE;
  // Each part between separators; "." names the folder itself.
  for (size_t start = 0; start <= length;) {
    size_t end = start;
    while (end < length && !IsSeparator(name[end])) end++;
    size_t n = end - start;
    if (IsDotsAndSpaces(name + start, n) && !(n == 1 && name[start] == '.')) return RUN_COMMAND_CLIMBS;
    start = end + 1;
  }
  RunProgramKind kind = RunProgramKindOf(name, length);
  if (kind == RUN_PROGRAM_NONE) return RUN_COMMAND_KIND;
  if (HoldsAny(name, length, kind == RUN_PROGRAM_SCRIPT ? "*?\"<>|%" : kNotInNames)) return RUN_COMMAND_CHARACTER;
  return RUN_COMMAND_SOUND;
}
