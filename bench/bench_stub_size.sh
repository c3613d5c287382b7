#!/bin/bash
# Size of both stubs: the file, each section's bytes in the file (with its
# alignment pad) and, from the linker map, the objects that add the most
# code and read-only data. The 32-bit stub's goal is 24,576 bytes.
#
#   bench/bench_stub_size.sh [BUILD_DIR]      (the argument is not used)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GOAL=24576

for flavour in win32 win64; do
  stub=$ROOT/build/$flavour/sorvex-stub.exe
  [ -f "$stub" ] || make -C "$ROOT" "$flavour" >/dev/null
  make -C "$ROOT" "$flavour" >/dev/null  # brings the map up to date
done

python3 - "$ROOT" "$GOAL" <<'PY'
import collections, re, subprocess, sys
root, goal = sys.argv[1], int(sys.argv[2])
for flavour, arch in (("win32", "x86"), ("win64", "x64")):
    stub = f"{root}/build/{flavour}/sorvex-stub.exe"
    data = open(stub, "rb").read()
    note = f" (goal {goal}: {'met' if len(data) <= goal else f'{len(data) - goal} over'})" if arch == "x86" else ""
    print(f"{arch} stub: {len(data)} bytes{note}")
    pe = int.from_bytes(data[0x3C:0x40], "little")
    sections = int.from_bytes(data[pe + 6:pe + 8], "little")
    optional = int.from_bytes(data[pe + 20:pe + 22], "little")
    table = pe + 24 + optional
    headers = int.from_bytes(data[pe + 24 + 60:pe + 24 + 64], "little")
    print(f"  {'headers':8} {headers:6} in the file")
    for i in range(sections):
        row = data[table + 40 * i:table + 40 * i + 40]
        name = row[:8].rstrip(b"\0").decode()
        virtual, raw = int.from_bytes(row[8:12], "little"), int.from_bytes(row[16:20], "little")
        print(f"  {name:8} {raw:6} in the file, {virtual:6} used")
    # The map: bytes of code and read-only data per object file.
    by_object = collections.Counter()
    lines = open(f"{root}/build/{flavour}/sorvex-stub.map").read().splitlines()
    pending = None
    for line in lines:
        m = re.match(r"^ (\.text|\.rdata)\S*\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
        if pending and not m:
            m2 = re.match(r"^\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
            if m2 and int(m2.group(1), 16):
                by_object[re.sub(r".*[(/]", "", m2.group(3)).rstrip(")")] += int(m2.group(2), 16)
            pending = None
        if m and int(m.group(2), 16):
            by_object[re.sub(r".*[(/]", "", m.group(4)).rstrip(")")] += int(m.group(3), 16)
        elif re.match(r"^ (\.text|\.rdata)\S*\s*$", line):
            pending = line
    top = ", ".join(f"{name.replace('.cpp.obj', '')} {size}" for name, size in by_object.most_common(8))
    print(f"  largest code and read-only data: {top}")
PY
