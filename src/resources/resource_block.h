// The compressed resource data built into the stub.
//
// The definitions are generated at build time (tools/msggen) from
// message_texts.h and the dialog templates described in the generator: the
// resource block, one raw deflate stream of entries back to back,
//
//   - 0..51: the NUL-terminated message texts, in the OEM code page;
//   - 52: the main dialog template (MAIN_TEMPLATE_SIZE bytes);
//   - 53: the password dialog template (PASSWORD_TEMPLATE_SIZE bytes);
//   - then the NUL-terminated texts shown by name, in ASCII, in the order of
//     FIRST_NAMED_TEXT and after it (resources/language_ids.h).
//
// Start-up finds where each entry starts as it loads the block; the table of
// those offsets that the generator computed (kMessageOffsets) is for the
// tests, which hold the two to each other. The generator checks the limits
// below, so the stub can rely on them.
#pragma once

#include <stdint.h>

#include "resources/message_ids.h"  // the entry count and the templates' sizes

enum {
  TEMPLATE_ENTRY = 52,        // Msg(MSG_DIALOG_TEMPLATE): the main dialog template
  RESOURCE_ALLOC = 5619,      // the work block and the message table block
  RESOURCE_LIMIT = 5617,      // inflated data ends before the guard bytes
  TEMPLATE_COPY_SIZE = 1024,  // start-up copies this much of the template
  PASSWORD_TEMPLATE_ALLOC = 600,
};

extern const uint16_t kMessageOffsets[RESOURCE_ENTRY_COUNT];

extern const uint8_t kResourceBlock[];
extern const int32_t kResourceBlockSize;
extern const int32_t kResourceBlockInflatedSize;
