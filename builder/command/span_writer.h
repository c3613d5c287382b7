// builder/command: the sorvex-build command, its options and what it does.
//
// Spanned sets: a self-extractor spread over several diskettes.
//
// The set is made from a finished single-file self-extractor (built with the
// spanned flags set), so that every check of the ordinary build applies to
// it too. Its archive is then laid out again as a spanned ZIP archive in the
// layout of PKWARE's application note:
//
//   - the archive begins with the spanning signature (PK 7 8), or with the
//     temporary spanning marker (PK 0 0) when it fits on one disk;
//   - each central record carries the number of the disk its local header
//     starts on (counted from 0) and its offset inside that disk's volume
//     file; the end record carries its own disk's number, the disk and
//     offset of the central directory and the entries on its disk;
//   - the bytes run on from the end of one volume file to the start of the
//     next, cut wherever a volume is full; only the end record is never cut
//     (a reader looks for it whole on the last disk).
//
// Each disk gets a folder diskN/ beside the output file, holding the volume
// file named as the stub asks for it ("NAME.EXE", or "NAME.ZIP" beside
// disk 1's "NAME.EXE") and a file `label` with the volume label the disk must
// carry ("PKBACK# 001", ...). With ".EXE" volumes the first volume is the
// executable itself: it ends on a 512-byte boundary, so that it is a whole
// PE file whose last section holds the header text and the first part of
// the archive.
#pragma once

#include <stdint.h>

#include <string>

#include "command/sfx_builder.h"

// Smallest and largest disk the builder accepts.
enum : uint64_t { SPAN_MIN_SIZE = 4096, SPAN_MAX_SIZE = 0x7FFFFFFF };

// Parses the value of --span (a byte count); throws BuildError.
uint64_t ParseSpanSize(const std::string& text);

// Builds the set of disks of options.spanSize bytes into disk1/, disk2/, ...
// beside options.output (which itself is not written). Throws BuildError; a
// failed build leaves no disk folder.
BuildReport BuildSpannedSet(const BuildOptions& options);
