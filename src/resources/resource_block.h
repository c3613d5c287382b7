// The compressed resource data built into the stub.
//
// The definitions are generated at build time (tools/msggen) from
// message_texts.h and the dialog templates described in the generator:
//
//   - the resource block: the 52 NUL-terminated message texts in the OEM code
//     page, back to back, followed by the main dialog template, as one raw
//     deflate stream; with it, stored uncompressed, the table of 53 offsets
//     into the inflated block (entry 52 is the template and, at the same
//     time, the length of the text part);
//   - the password dialog template, a second raw deflate stream.
//
// The generator checks the limits below, so the stub can rely on them.
#pragma once

#include <stdint.h>

enum {
  MESSAGE_OFFSET_COUNT = 53,  // 52 texts and the main dialog template
  TEMPLATE_ENTRY = 52,        // Msg(MSG_DIALOG_TEMPLATE): the main dialog template
  RESOURCE_ALLOC = 5619,      // the work block and the message table block
  RESOURCE_LIMIT = 5617,      // inflated data ends before the guard bytes
  TEMPLATE_COPY_SIZE = 1024,  // start-up copies this much of the template
  PASSWORD_TEMPLATE_ALLOC = 600,
};

extern const uint32_t kMessageOffsets[MESSAGE_OFFSET_COUNT];

extern const uint8_t kResourceBlock[];
extern const int32_t kResourceBlockSize;
extern const int32_t kResourceBlockInflatedSize;

extern const uint8_t kPasswordTemplateBlock[];
extern const int32_t kPasswordTemplateBlockSize;
extern const int32_t kPasswordTemplateInflatedSize;
