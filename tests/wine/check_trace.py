"""Reads Wine's trace of one run of the program under test (WINEDEBUG
+pid,+loaddll,+relay, set for that program alone) from a case's log and
checks how it loads libraries:
  - its first call, once it has found the function in kernel32, is
    SetDefaultDllDirectories(0x800, LOAD_LIBRARY_SEARCH_SYSTEM32);
  - every library its process loads comes from the system folder (System32;
    for the 32-bit stub, SysWOW64 as the process sees it), or from the
    side-by-side store under the Windows folder for the manifest's common
    controls;
  - for a silent run (a third argument "silent"): the program's own calls
    into the window system are only its text functions (a silent run has no
    window, and under Wine any other call may start the desktop's process),
    and it need not load a library after its entry point.

    check_trace.py LOG x86|x64 [silent]

Prints what it found; exits non-zero on a failure."""

import re
import sys

import pefile

LOADED = re.compile(r'^([0-9a-f]+):[0-9a-f]+:trace:loaddll:build_module Loaded L"(.*)" at ([0-9A-Fa-f]+): (\w+)')
CALL = re.compile(r'^([0-9a-f]+):[0-9a-f]+:Call ([\w.]+)\((.*)\) ret=([0-9a-f]+)$')
# A 32-bit process sees its system folder, SysWOW64, under the name
# System32 (the file system redirector serves one under the other's name),
# and Wine's loader reports it so.
SYSTEM_FOLDERS = {"x64": ("c:\\windows\\system32\\",),
                  "x86": ("c:\\windows\\system32\\", "c:\\windows\\syswow64\\")}
SIDE_BY_SIDE = "c:\\windows\\winsxs\\"
# What the program may call before it: the finding of the function.
LOOKUP = {"kernel32.getmodulehandlea", "kernel32.getprocaddress"}
# The calls into the window system's libraries that a silent run may make:
# text functions, which need no window and no desktop.
WINDOW_LIBRARIES = ("user32.", "gdi32.", "comctl32.", "shell32.", "uxtheme.", "imm32.")
SILENT_CALLS = {"user32.charnexta", "user32.wsprintfa", "user32.wvsprintfa", "user32.oemtocharbuffa"}


def host_path(windows):
    """The host path of a path on Wine's Z: drive."""
    assert windows[:2].lower() == "z:", windows
    return windows[2:].replace("\\", "/")


def main(log, kind, mode=""):
    with open(log, encoding="latin-1") as f:
        lines = [line.rstrip("\r\n") for line in f]
    program = None
    loads, calls = [], []
    for line in lines:
        m = LOADED.match(line)
        if m and program is None and m.group(2).lower().endswith(".exe"):
            path = m.group(2).replace("\\\\", "\\")
            base = int(m.group(3), 16)
            size = pefile.PE(host_path(path), fast_load=True).OPTIONAL_HEADER.SizeOfImage
            program = (m.group(1), path, base, size)
            continue
        if program is None:
            continue
        pid, _, base, size = program
        if m and m.group(1) == pid:
            loads.append((len(calls), m.group(2).replace("\\\\", "\\")))
        m = CALL.match(line)
        if m and m.group(1) == pid and base <= int(m.group(4), 16) < base + size:
            calls.append((m.group(2), m.group(3)))
    failures = []
    if program is None:
        sys.exit("no trace of the program in %s" % log)
    print("trace: %s at %x: %d calls of its own, %d libraries loaded"
          % (program[1], program[2], len(calls), len(loads)))
    names = [name.lower() for name, _ in calls]
    if "kernel32.setdefaultdlldirectories" not in names:
        failures.append("no call of SetDefaultDllDirectories")
    else:
        first = names.index("kernel32.setdefaultdlldirectories")
        for name, args in calls[:first + 1]:
            print("trace: call %s(%s)" % (name, args))
        if set(names[:first]) - LOOKUP:
            failures.append("called before SetDefaultDllDirectories: %s" % ", ".join(names[:first]))
        if not any('"SetDefaultDllDirectories"' in args for _, args in calls[:first]):
            failures.append("SetDefaultDllDirectories was not found by name first")
        if calls[first][1] != "00000800":
            failures.append("SetDefaultDllDirectories(%s), not 00000800" % calls[first][1])
    if mode == "silent":
        window_calls = {name for name in names if name.startswith(WINDOW_LIBRARIES)}
        print("trace: calls into the window system: %s" % ", ".join(sorted(window_calls)))
        if window_calls - SILENT_CALLS:
            failures.append("a silent run called %s" % ", ".join(sorted(window_calls - SILENT_CALLS)))
    after = [path for at, path in loads if at > 0]
    if not after and mode != "silent":
        failures.append("no library loaded after the entry point (is the trace whole?)")
    for at, path in loads:
        where = "after the entry point" if at > 0 else "before the entry point"
        allowed = path.lower().startswith(SYSTEM_FOLDERS[kind] + (SIDE_BY_SIDE,))
        print("trace: %s %s %s" % ("ok  " if allowed else "FAIL", where, path))
        if not allowed:
            failures.append("%s loaded %s" % (path, where))
    for failure in failures:
        print("FAIL: " + failure)
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(*sys.argv[1:]))
