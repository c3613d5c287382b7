"""Sample file contents for the builder and Wine tests."""

import random


def words(size, seed):
    """size bytes of text that deflates well but not trivially: lines of
    words of hex digits from a vocabulary of 3,000."""
    rng = random.Random(seed)
    vocabulary = [("%x" % rng.getrandbits(20)).encode() for _ in range(3000)]
    out = bytearray()
    while len(out) < size:
        out += b" ".join(rng.choices(vocabulary, k=16)) + b"\n"
    return bytes(out[:size])
