// The texts that the stub may need before any of its deflated code has been
// restored (see platform/win32/code_unpack.cpp): the box title and the two
// fatal texts that the code decoder can show. They sit in a file of their
// own because the linker keeps this file beside the decoder.
#include "services/fatal.h"

const char kBoxTitle[] = "Sorvex Self-Extractor";
const char kHeaderCorruptText[] =
    "Sorvex Self-Extractor header corrupt.  Possible cause:  bad disk or file "
    "transfer error";
const char kNotEnoughMemoryText[] = "not enough memory";
