"""Prepares one Wine test case: makes its self-extractor and the command
file that the driver runs.

    prepare.py SCRIPT WORKDIR BUILDER STUB

Directives in the script (lines starting with "#%"):
    #% stub                  the case's program is a copy of the bare stub
    #% build OPTIONS...      built by the builder from demo/sample (shell words)
    #% patch FIELD=VALUE...  then patched (sfxfile.py: the stub CRC is redone)
    #% check-extracted       run.sh compares $OUT with demo/sample afterwards
In the commands, $EXE is the case's program (in WORKDIR, beside the driver);
in commands and directives $OUT is the Windows path of an empty folder for
the case to unzip into.
Prints the path of the command file."""

import os
import shlex
import shutil
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "builder"))
import sfxfile  # noqa: E402

SAMPLE = os.path.normpath(os.path.join(HERE, "..", "..", "demo", "sample"))


def windows_path(path):
    """Wine's Z: drive is the host's root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def main(script, work, builder, stub):
    name = os.path.splitext(os.path.basename(script))[0]
    exe = os.path.join(work, name + ".exe")
    out = os.path.join(work, "out", name)
    os.makedirs(out, exist_ok=True)
    commands = []
    with open(script) as f:
        lines = f.read().splitlines()
    for line in lines:
        line = line.replace("$OUT", windows_path(out))
        if line.startswith("#% "):
            directive, _, rest = line[3:].partition(" ")
            if directive == "stub":
                shutil.copyfile(stub, exe)
            elif directive == "build":
                result = subprocess.run([builder, SAMPLE, "-o", exe, "--stub", stub] + shlex.split(rest),
                                        capture_output=True, text=True)
                if result.returncode != 0:
                    sys.exit("%s: build failed: %s" % (script, result.stderr))
            elif directive == "patch":
                sfxfile.main(["sfxfile", exe] + shlex.split(rest))
            elif directive != "check-extracted":
                sys.exit("%s: unknown directive %s" % (script, directive))
            continue
        commands.append(line.replace("$EXE", name + ".exe"))
    path = os.path.join(work, name + ".cmds")
    with open(path, "w") as f:
        f.write("\n".join(commands) + "\n")
    print(path)


if __name__ == "__main__":
    main(*sys.argv[1:])
