// The texts that the program shows outside the message table: the box title
// and the fatal texts that may come before the table is loaded.
#include "services/fatal.h"

const char kBoxTitle[] = "Sorvex Self-Extractor";
const char kHeaderCorruptText[] =
    "Sorvex Self-Extractor header corrupt.  Possible cause:  bad disk or file "
    "transfer error";
const char kNotEnoughMemoryText[] = "not enough memory";
