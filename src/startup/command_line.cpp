// "-info" and the AUTO / NOAUTO option of the command line.
#include "startup/command_line.h"

#include <string.h>

#include "services/messages.h"
#include "startup/bounded_copy.h"
#include "state/extract_state.h"

static const char kInfoOption[] = "-info";

bool HasInfoOption(const char* tail) {
  for (; *tail; tail++)
    if (StartsWith(tail, kInfoOption)) return true;
  return false;
}

void ParseCommandLine(char* tail) {
  // Only the first option character counts; what stands before it is ignored.
  char* option = tail;
  while (*option && *option != '-' && *option != '/') option++;
  if (!*option) return;
  option++;

  const char* autoWord = Msg(MSG_AUTO);
  const char* noAutoWord = Msg(MSG_NOAUTO);
  size_t autoLength = strlen(autoWord);
  size_t shorter = strlen(noAutoWord);
  if (autoLength < shorter) shorter = autoLength;
  if (strlen(option) < shorter) return;

  // Clearing bit 5 upper-cases ASCII letters (and bends other characters,
  // which then match no keyword); the option word ends at the first space.
  for (char* c = option; *c && *c != ' '; c++) *c = (char)(*c & ~0x20);

  if (StartsWith(option, noAutoWord)) {
    state.autoMode = FALSE;
    return;
  }
  if (!StartsWith(option, autoWord)) return;
  state.autoMode = TRUE;

  // The keyword is a prefix: what follows it, after any spaces, is the folder.
  const char* folder = option + autoLength;
  while (*folder == ' ') folder++;
  if (!*folder) return;
  bool quoted = *folder == '"';
  if (quoted) folder++;
  CopyBounded(state.unzipFolder, FOLDER_SIZE, folder);
  if (quoted) {
    char* quote = state.unzipFolder;
    while (*quote && *quote != '"') quote++;
    *quote = 0;
  }
}
