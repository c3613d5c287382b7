#!/usr/bin/env python3
"""Checks the include arrows of the stub's system code: a file of src/ includes
headers of its own folder and of the folders below it only, in the order
startup -> ui -> extract -> codec -> services -> state -> platform, with
format/ and resources/ (the file format, and the texts and resource data)
at the bottom, which any of them may include and which include nothing
above themselves. Lists every include
that points up (or sideways into a folder the order does not know) and exits
1 when there is one."""

import pathlib
import re
import sys

BOTTOM = ("format", "resources")
ORDER = ["platform", "state", "services", "codec", "extract", "ui", "startup"]
RANK = {name: rank for rank, name in enumerate(ORDER)}
INCLUDE = re.compile(r'^\s*#\s*include\s+"([^/"]+)/')


def upward_includes(src):
    for path in sorted(src.rglob("*")):
        if path.suffix not in (".h", ".cpp", ".c") or not path.is_file():
            continue
        own = path.relative_to(src).parts[0]
        if own not in RANK and own not in BOTTOM:
            yield path, 0, f"{own}/ is not a folder of the layer order"
            continue
        for number, line in enumerate(path.read_text(errors="replace").splitlines(), 1):
            match = INCLUDE.match(line)
            if not match or match.group(1) == own:
                continue
            folder = match.group(1)
            if folder in BOTTOM and (own not in BOTTOM or folder == "format"):
                continue
            if folder not in RANK or own in BOTTOM or RANK[folder] > RANK[own]:
                yield path, number, line.strip()


def main():
    root = pathlib.Path(sys.argv[1] if len(sys.argv) > 1 else pathlib.Path(__file__).parent.parent)
    bad = list(upward_includes(root / "src"))
    for path, number, text in bad:
        print(f"layers: {path.relative_to(root)}:{number}: {text}")
    if bad:
        print(f"layers: {len(bad)} include(s) against the order {' -> '.join(reversed(ORDER))} -> {' and '.join(BOTTOM)}")
        return 1
    print("layers: every include of src/ points down")
    return 0


if __name__ == "__main__":
    sys.exit(main())
