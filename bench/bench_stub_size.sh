#!/bin/bash
# Size of both stubs: the file, each section's bytes in the file (with its
# alignment pad) and in use, and, from the linker map, the objects that add
# the most code and read-only data. The 32-bit stub's budget is 57,344
# bytes, its manifest and version details included (a test holds it:
# tests/builder/test_stub_image.py).
#
#   bench/bench_stub_size.sh [BUILD_DIR]      (the argument is not used)
set -euo pipefail
ROOT=$(cd "$(dirname "$0")/.." && pwd)
GOAL=57344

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
    note = (f" (goal <= {goal}: {'met' if len(data) <= goal else f'missed, {len(data) - goal} over'})"
            if arch == "x86" else "")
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
    # The map: bytes of code and read-only data per object file, and the
    # largest functions (each in a section of its own).
    by_object, by_function = collections.Counter(), collections.Counter()
    pending = None
    for line in open(f"{root}/build/{flavour}/sorvex-stub.map"):
        m = re.match(r"^ (\.text|\.rdata)(\S*)\s+0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
        if pending and not m:
            m = re.match(r"^\s+()()0x([0-9a-f]+)\s+0x([0-9a-f]+)\s+(\S+)", line)
            if m:
                m = (pending[0], pending[1]) + m.groups()[2:]
            pending = None
        elif m:
            m = m.groups()
        else:
            head = re.match(r"^ (\.text|\.rdata)(\S*)\s*$", line)
            pending = head.groups() if head else None
            continue
        if not m or not int(m[2], 16):
            continue
        size = int(m[3], 16)
        by_object[re.sub(r".*[(/]", "", m[4]).rstrip(")").replace(".cpp.obj", "")] += size
        if m[0] == ".text" and m[1].startswith("$"):
            by_function[m[1][1:]] += size
    names = list(by_function)
    plain = subprocess.run(["c++filt"], input="\n".join(names), capture_output=True, text=True).stdout.split("\n")
    functions = collections.Counter()
    for name, shown in zip(names, plain):
        functions[re.sub(r"\(.*", "", shown)] += by_function[name]
    print("  largest objects (code and read-only data): " +
          ", ".join(f"{name} {size}" for name, size in by_object.most_common(8)))
    print("  largest functions: " + ", ".join(f"{name} {size}" for name, size in functions.most_common(8)))
PY
