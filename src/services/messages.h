// The message table: indexed user texts and the main dialog template, a
// service every subsystem uses. Start-up loads it (startup/resources.h).
#pragma once

#include "platform/platform.h"
#include "resources/message_ids.h"  // MessageId: the names of the texts

// Entry n of the table (0..51: texts; 52: the main dialog template). Callers
// pass a MessageId; the index is not range-tested.
const char* Msg(int n);
