// Msg(n) over the message texts. Interim form: the texts are read straight
// from the program's data until the compressed resource block is built.
#include "startup/messages.h"

#include "resources/message_texts.h"

static const char kNoTemplate[] = "";

const char* Msg(int n) {
  if (n < MESSAGE_COUNT) return kMessageTexts[n];
  return kNoTemplate;
}

void LoadResources() {}
