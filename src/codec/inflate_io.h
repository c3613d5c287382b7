// The decoders' boundary: what the codec calls for more input, for a full
// output block and when memory runs out. The archive input stream and the
// output stage of the extraction implement it (extract/input_stream.cpp,
// extract/output_stage.cpp); the codec includes nothing of theirs.
//
// The state they share lives in the state record: the current input chunk
// (inputPos, inputLeft), which the fast loop may read straight from, and the
// output stage (stagePos, stageCount) that FlushWindow fills.
#pragma once

#include <stdint.h>

enum { BYTE_DELIVERED = 8, END_OF_DATA = 0 };

// Stores the next data byte, zero-extended, in *cell and returns 8; at the
// end of the data returns 0 and leaves *cell unchanged.
int NextArchiveByte(uint16_t* cell);

// Empties the output stage, which holds exactly one full block (stageCount
// is CHUNK_SIZE); returns 0, which no caller uses.
int FlushOutput();

// Hands on blocks whole 2048-byte blocks at data, in order, while the stage
// is empty (stageCount 0, not memoryMode): written in one call, and for each
// block its progress step, CRC-32, write check and abort check, as
// FlushOutput does for one. A producer that ends its output there gives the
// tail bytes after them too (fewer than 2048): they go out at the end of the
// same write and are left in the stage, marked as written, so that the last
// block costs no call of its own; WriteLastBlock still checks them.
void HandOnBlocks(const uint8_t* data, unsigned blocks, unsigned tail = 0);

// A lookup table could not be allocated: tells the user and ends the run
// (or start-up); never returns. The tables already built are released first.
[[noreturn]] void InflateOutOfMemory();
