// Removing the private folder of a --temp file, and everything in it.
//
// The folder lies in the user's temporary folder, where another process of
// the same user may put a link or a junction while the program runs. The
// walk therefore never follows one: each entry is opened as itself
// (OpenEntryAsItself), its attributes come from that handle, its read-only
// attribute is cleared through it and it is deleted through it. A link or a
// junction is deleted alone; only a folder that is no link is entered. While
// an entry is open, others may read and write it but not rename it.
#include "services/private_folder.h"

#include <string.h>

// The longest path Windows takes (32,767 UTF-16 units) in UTF-8, and the
// NUL: the tree may be as deep as Windows lets it be.
enum { TREE_PATH_SIZE = 3 * 32767 + 1 };

static void RemoveEntry(char* path, size_t length);

// Removes what the folder path[0..length) holds; path is back to the folder
// afterwards.
static void RemoveContents(char* path, size_t length) {
  lstrcpyA(path + length, "\\*");
  WIN32_FIND_DATAA found;
  HANDLE search = FindFirstFileA(path, &found);
  if (search != INVALID_HANDLE_VALUE) {
    do {
      const char* name = found.cFileName;
      if (name[0] == '.' && (!name[1] || (name[1] == '.' && !name[2]))) continue;
      size_t nameLength = strlen(name);
      if (length + 1 + nameLength >= TREE_PATH_SIZE) continue;
      path[length] = '\\';
      lstrcpyA(path + length + 1, name);
      RemoveEntry(path, length + 1 + nameLength);
    } while (FindNextFileA(search, &found));
    FindClose(search);
  }
  path[length] = 0;
}

// Removes the entry path[0..length): a file, a link or junction (itself), or
// a folder with everything in it. A failure does not stop the walk.
static void RemoveEntry(char* path, size_t length) {
  HANDLE entry = OpenEntryAsItself(path);
  if (entry == INVALID_HANDLE_VALUE) return;
  DWORD attributes = EntryAttributes(entry);
  if (attributes != INVALID_FILE_ATTRIBUTES) {
    // Read-only blocks the deletion; the handle is the entry's own, a
    // link's included, so no attribute of what a link points at changes.
    if (attributes & FILE_ATTRIBUTE_READONLY) SetEntryAttributes(entry, attributes & ~FILE_ATTRIBUTE_READONLY);
    if ((attributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) == FILE_ATTRIBUTE_DIRECTORY) {
      // A folder is listed by its name, which a handle that may delete it
      // would keep from being opened (Wine's FindFirstFile shares no
      // deletion): emptied, it is opened as itself again and deleted. Had
      // it become a link meanwhile, the link alone would go.
      CloseHandle(entry);
      RemoveContents(path, length);
      entry = OpenEntryAsItself(path);
      if (entry == INVALID_HANDLE_VALUE) return;
    }
    DeleteEntry(entry);
  }
  CloseHandle(entry);
}

void RemovePrivateFolder(const char* folder) {
  size_t length = strlen(folder);
  if (length == 0 || length + 2 >= TREE_PATH_SIZE) return;
  char* path = (char*)LocalAlloc(LMEM_FIXED, TREE_PATH_SIZE);
  if (!path) return;
  memcpy(path, folder, length + 1);
  RemoveEntry(path, length);
  LocalFree(path);
}
