// Disk-spanned archives: asking for a disk by its volume label, opening the
// volume file on it, and reading or skipping across the end of a volume.
//
// A set is spread over several disks, each labelled "PKBACK#", a separator
// (' ' or '.') and the disk number ("PKBACK# 001"), each holding one volume
// file named like the running executable with ".EXE" or ".ZIP". The
// archive's bytes run on from the end of one volume file to the start of
// the next.
#pragma once

#include "platform/platform.h"
#include "state/extract_state.h"

enum { NO_DISK_NUMBER = 0xFFFF };  // a label that names no disk of a set

// The disk number in the volume label of `drive` ("A:"), or NO_DISK_NUMBER
// when there is no disk, no label, or a label not of the form above (also
// one without digits, and numbers of 65535 and more).
uint16_t ReadDiskNumber(const char* drive);

// The volume file on every disk: `exePath` with its extension (the part of
// the last component from its last '.') replaced by ".EXE" or ".ZIP"; a
// last component without a '.' gets the extension appended. `out` holds
// VOLUME_NAME_SIZE bytes.
enum { VOLUME_NAME_SIZE = EXE_PATH_SIZE + 8 };
void VolumeFileName(const char* exePath, BOOL useExe, char* out);

// Closes the current volume, asks until disk `disk` (or one the user takes
// for it with Ignore) is in the drive of exePath, and opens its volume file
// at offset 0 into archiveFile; currentDisk then holds the disk's number.
// Abort or Cancel ends the run (or start-up) with code 2 and no further box;
// a volume file that cannot be opened is the header-corrupt error.
void PromptForDisk(uint16_t disk, BOOL useExe);

// Reads count bytes of the archive (outside a spanned set through the
// read-ahead). In a spanned set a read that comes up short at the end of a
// volume goes on with the next disk, so a record that straddles two volumes
// arrives whole. Returns the bytes read (fewer than count only at the end of
// the data), or HFILE_ERROR as a UINT on failure.
UINT ReadArchive(void* buffer, UINT count);

// Moves archiveFile forward by bytes, never backwards (outside a spanned set
// through the read-ahead, where bytes beyond the end of the file are the
// invalid-header error); a skip of nothing makes no call. In a spanned set a
// skip that runs past the end of a volume goes on at the start of the next
// disk.
void SkipArchiveBytes(uint64_t bytes);
