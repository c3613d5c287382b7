// The stub's own code travels deflated (see code_unpack.cpp). Before any of
// it can run, this small decoder, which lives in the part of the stub that is
// not deflated, expands it. It shares nothing with the extractor's Inflater:
// that one is part of the deflated code, and it works through the window,
// the input stream and the extraction state, none of which exist yet.
//
// CodeInflate is a plain memory-to-memory decoder for one raw deflate stream
// (no zlib or gzip framing). It favours size over speed: the stub's code is a
// few tens of kilobytes, decoded once. It never reads outside the input nor
// writes outside the output, whatever the input holds.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Decodes the raw deflate stream in[0..inSize) into out[0..outSize). Returns
// the number of bytes written, or -1 when the stream is damaged: an invalid
// code, a distance before the start of the output, a stored length that
// does not match its complement, input that ends early, or output that would
// not fit.
long CodeInflate(const uint8_t* in, size_t inSize, uint8_t* out, size_t outSize);

// Adler-32 of data[0..size), as zlib computes it; the packer records the
// unpacked code's value so that a damaged file is refused before any of its
// code runs.
uint32_t CodeChecksum(const uint8_t* data, size_t size);
