// "-info", the AUTO / NOAUTO option and the silent keyword of the command
// line, and the separator of the arguments passed on.
#include "startup/command_line.h"

#include <string.h>

#include "resources/language_ids.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "startup/bounded_copy.h"
#include "state/extract_state.h"

static const char kInfoOption[] = "-info";

// The folder named on the command line (its first length bytes), whole. One
// that does not fit is refused with exit code 3, never cut into another
// folder that the files would then land in.
static void TakeCommandLineFolder(const char* folder, size_t length) {
  if (length >= FOLDER_SIZE) ShowFatalAs(EXIT_WRITE, Text(TEXT_FOLDER_TOO_LONG));
  memcpy(state.unzipFolder, folder, length);
  state.unzipFolder[length] = 0;
}

bool HasInfoOption(const char* tail) {
  for (; *tail; tail++)
    if (StartsWith(tail, kInfoOption)) return true;
  return false;
}

// True when the word at text is keyword (upper case), in any case, and ends
// there (a space or the end of the tail follows).
static bool IsWord(const char* text, const char* keyword) {
  for (; *keyword; text++, keyword++) {
    char c = *text;
    if (c >= 'a' && c <= 'z') c = (char)(c - 'a' + 'A');
    if (c != *keyword) return false;
  }
  return *text == 0 || *text == ' ';
}

const char* CutPassedArgs(char* tail) {
  for (char* p = tail; *p; p++) {
    if ((p == tail || p[-1] == ' ') && p[0] == '-' && p[1] == '-' && (p[2] == 0 || p[2] == ' ')) {
      const char* args = p + 2;
      while (*args == ' ') args++;
      // The spaces before the separator go too: AUTO's folder runs to the
      // end of what is left.
      while (p > tail && p[-1] == ' ') p--;
      *p = 0;
      return args;
    }
  }
  return nullptr;
}

// Cuts the next word out of the text at *cursor: spaces skipped, a quoted
// word taken without its quotes. Null at the end of the text.
static char* NextWord(char** cursor) {
  char* p = *cursor;
  while (*p == ' ') p++;
  if (!*p) return nullptr;
  char end = ' ';
  if (*p == '"') {
    end = '"';
    p++;
  }
  char* word = p;
  while (*p && *p != end) p++;
  if (*p) *p++ = 0;
  *cursor = p;
  return word;
}

// The option text of the tail's first '-' or '/'; null when it has none.
static char* FirstOption(char* tail) {
  while (*tail && *tail != '-' && *tail != '/') tail++;
  return *tail ? tail + 1 : nullptr;
}

static bool IsSilentWord(const char* option) { return IsWord(option, "SILENT") || IsWord(option, "S"); }

bool AsksForSilence(const char* tail) {
  const char* option = FirstOption((char*)tail);
  return option && IsSilentWord(option);
}

void ParseSilentWords(char* words) {
  char* cursor = words;
  bool folderTaken = false;
  while (char* word = NextWord(&cursor)) {
    bool option = *word == '-' || *word == '/';
    if (option && IsWord(word + 1, "PASSWORD-FILE")) {
      state.passwordFileName = NextWord(&cursor);
    } else if (option && IsWord(word + 1, "LOG")) {
      state.logName = NextWord(&cursor);
    } else if (!folderTaken) {
      TakeCommandLineFolder(word, strlen(word));
      folderTaken = true;
    }
  }
}

void ParseCommandLine(char* tail) {
  // Only the first option character counts; what stands before it is ignored.
  char* option = FirstOption(tail);
  if (!option) return;

  // The silent keyword, a whole word of its own: no keyword begins with
  // AUTO or NOAUTO, which are matched as prefixes.
  if (IsSilentWord(option)) {
    state.silent = TRUE;
    while (*option && *option != ' ') option++;
    ParseSilentWords(option);
    return;
  }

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
  size_t length = 0;
  while (folder[length] && !(quoted && folder[length] == '"')) length++;
  TakeCommandLineFolder(folder, length);
}
