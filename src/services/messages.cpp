// Msg(n): the indexed texts of the message table, which start-up inflates
// into state.messages (startup/resources.cpp).
#include "services/messages.h"

#include "resources/resource_block.h"
#include "state/extract_state.h"

#ifdef _WIN32
const char* Msg(int n) { return (const char*)state.messages + kMessageOffsets[n]; }
#else
#include "resources/message_texts.h"

// Natively, before the table is loaded, the texts come straight from
// message_texts.h, so that a unit test of a single routine need not inflate
// the table first. Once loaded, the table is what Msg serves, as in the stub.
const char* Msg(int n) {
  if (state.messages) return (const char*)state.messages + kMessageOffsets[n];
  return n < MESSAGE_COUNT ? kMessageTexts[n] : "";
}
#endif
