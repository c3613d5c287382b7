// The ordered start-up work before the checks of SfxMain, the work blocks,
// and the clean-up.
#include <string.h>

#include "codec/crc32.h"
#include "extract/spanned.h"
#include "format/sfx_config.h"
#include "services/fatal.h"
#include "services/messages.h"
#include "services/password.h"
#include "startup/header_text.h"
#include "startup/language.h"
#include "startup/resources.h"
#include "startup/self_checks.h"
#include "startup/startup.h"
#include "state/extract_state.h"

// The ZIP signatures without their leading 'P': the program's image never
// holds a complete signature (a ZIP reader that scans the file must not find
// one in the stub). Read through volatile so that the compiler cannot fold
// the assembled signature back into a constant.
static const volatile BYTE kSignatureTails[5][3] = {
    {'K', 3, 4}, {'K', 7, 8}, {'K', 1, 2}, {'K', 5, 6}, {'K', '0', '0'}};

static void AssembleSignatures() {
  BYTE* const signatures[5] = {state.sigLocal, state.sigDescriptor, state.sigCentral, state.sigEnd,
                               state.sigSpanMarker};
  for (int i = 0; i < 5; i++) {
    signatures[i][0] = 'P';
    for (int j = 0; j < 3; j++) signatures[i][j + 1] = kSignatureTails[i][j];
  }
}

BOOL StartupSequence() {
  AssembleSignatures();
  BuildCrc32Table();
  OpenOwnFile();
  if (sfxConfig.stubCrc != 0) {
    BYTE marker[8];
    for (int i = 0; i < 8; i++) marker[i] = sfxConfig.marker[i];
    CheckStubCrc(sfxConfig.archiveStart, sfxConfig.stubCrc, marker);
  }
  uint32_t flags = sfxConfig.flags;
  if (flags & SFX_SPANNED) state.spanned = TRUE;
  if (flags & SFX_EXE_VOLUMES) state.volumesAreExe = TRUE;
  state.currentDisk = 1;
  state.SlideWindow = (BYTE*)LocalAlloc(LPTR, WINDOW_ALLOC);
  AllocateWorkBuffers();
  if (!state.SlideWindow || !state.inputBuffer || !state.OutputStage) ShowHeaderCorrupt();
  LoadResources();
  if (state.spanned) PromptForDisk(1, TRUE);
  ReadHeaderText();
  LoadLanguage();
  if (!state.spanned) CheckEndRecord();
  return TRUE;
}

void AllocateWorkBuffers() {
  state.inputBuffer = (BYTE*)LocalAlloc(LPTR, INPUT_ALLOC);
  state.OutputStage = (BYTE*)LocalAlloc(LPTR, CHUNK_ALLOC);
}

// Frees a block that may be missing and marks it gone.
template <class T>
static void FreeLocal(T*& block) {
  if (block) LocalFree(block);
  block = nullptr;
}
template <class T>
static void FreeGlobal(T*& block) {
  if (block) GlobalFree(block);
  block = nullptr;
}

static void CloseFile(HFILE& file) {
  if (file) _lclose(file);
  file = 0;
}

void ReleaseWorkBuffers() {
  FreeLocal(state.SlideWindow);
  FreeLocal(state.inputBuffer);
  FreeLocal(state.OutputStage);
  CloseFile(state.archiveFile);
  CloseFile(state.outputFile);
}

void ReleaseStartupState() {
  ReleaseWorkBuffers();
  ReleasePassword();  // wiped, with the keys it set up
  FreeGlobal(state.captionText);
  FreeGlobal(state.infoText);
  FreeGlobal(state.messageText);
  FreeGlobal(state.messages);
  FreeGlobal(state.language);
  FreeLocal(state.startupMessage);
  if (state.shellLibrary) FreeLibrary(state.shellLibrary);
  state.shellLibrary = nullptr;
  state.shBrowseForFolder = state.shGetMalloc = state.shGetPathFromIdList = nullptr;
}
