#!/usr/bin/env python3
"""Writes a few raw deflate streams into the seed folder given: zlib at
several levels and strategies over text, binary and random data."""
import os, random, sys, zlib

out = sys.argv[1]
os.makedirs(out, exist_ok=True)
rng = random.Random(1)
words = b"the window archive entry of and self extract data block table header".split()
text = b" ".join(rng.choice(words) for _ in range(600))
binary = bytes(rng.choice([0, 0, 0, 1, 2, 0xFF, rng.randrange(256)]) for _ in range(3000))
noise = bytes(rng.randrange(256) for _ in range(300))
n = 0
for data in (text, binary, noise, text[:40], b""):
    for level, strategy in ((0, 0), (1, 0), (6, 0), (9, 0), (6, zlib.Z_FIXED), (6, zlib.Z_HUFFMAN_ONLY),
                            (6, zlib.Z_RLE)):
        c = zlib.compressobj(level, zlib.DEFLATED, -15, 8, strategy)
        with open(os.path.join(out, "seed%02d" % n), "wb") as f:
            f.write(c.compress(data) + c.flush())
        n += 1
