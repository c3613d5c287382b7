// Shared between the files of the native platform layer.
#pragma once

#include "platform/posix/posix_control.h"

// Counts a call of the kind and tells whether an injected fault hits it; the
// fault's result goes to *result when it is given (-1: fail, n: short count).
// count, the bytes a read or write asks for, is recorded (PosixRequestSizes).
bool PosixFault(PosixCall call, long* result, UINT count = 0);
// Whether reads are traced, and the trace: where in its file a read begins
// (PosixReadOffsets).
bool PosixTracingReads();
void PosixNoteReadOffset(long offset);
// Of count bytes about to be written, how many the disk still takes.
UINT PosixTakeDiskSpace(UINT count);
void PosixResetFiles();
// A lead byte of a double-byte code page (932, 936, 949, 950).
bool PosixIsLeadByte(UINT codePage, BYTE b);
void PosixResetUi();
void PosixResetPrograms();
// A message box is up (owned by owner) from the first call to the second.
void PosixBoxOpens(HWND owner);
void PosixBoxCloses();
