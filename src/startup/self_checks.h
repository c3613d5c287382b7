// The self-checks of the executable: stub CRC, entry point, end record. The
// completeness test is the completeMarker comparison in SfxMain.
#pragma once

#include "format/byte_order.h"
#include "platform/platform.h"

// Reads the first length bytes of archiveFile, finds the configuration block
// by its 8 marker bytes, counts its stubCrc field as zero and compares the
// CRC-32 of the covered region (from offset 0, or from the PE section table
// with SFX_CRC_FROM_SECTIONS) with expected. Returns when it matches; every
// failure is ShowHeaderCorrupt.
void CheckStubCrc(uint32_t length, uint32_t expected, const BYTE* marker);

// The tamper check: true when the PE header of the own file still names the
// entry point that the builder recorded in entryPointRva; false when it does
// not or cannot be read.
bool CheckEntryPoint();

// Tests that the end-of-central-directory signature stands at
// endRecordOffset (skipped when that is 0); a failure is ShowFatal(Msg(MSG_DAMAGED)).
void CheckEndRecord();
