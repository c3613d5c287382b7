// SfxMain: the start-up spine. Interim form: arms the start-up guard and
// reports the stub as not yet built into a self-extractor.
#include "codec/crc32.h"
#include "startup/entry.h"
#include "startup/fatal.h"
#include "startup/messages.h"
#include "state/extract_state.h"

int SfxMain(HINSTANCE instance, char* /*tail*/) {
  static char message[MESSAGE_SIZE];
  state.appInstance = instance;
  state.messageText = message;
  if (ARM_GUARD(state.abortGuard)) return 0;
  BuildCrc32Table();
  ShowFatal(Msg(0));
}
