"""Prepares one Wine test case: makes its self-extractor and the command
file that the driver runs.

    prepare.py SCRIPT WORKDIR BUILDER STUB

Directives in the script (lines starting with "#%"):
    #% stub                  the case's program is a copy of the bare stub
    #% moved-stub            later directives take a copy of the stub rebased
                             256 MiB above the base it was linked for (its
                             relocations applied by pefile, as a rebasing
                             tool does): it runs only if its .reloc names
                             every address in the image
    #% zip ARGS...           zip (Info-ZIP) ARGS, run in demo/sample, makes the
                             archive that "build" then takes instead of the
                             folder; with --reject-password TEXT first, the
                             archive is made again until TEXT fails the
                             password check of every encrypted entry (the
                             check is one byte: a wrong password passes it
                             once in 256 archives)
    #% 7z ARGS...            7z ARGS, run in demo/sample, makes the archive
                             that "build" then takes (e.g. AES entries:
                             7z a -tzip -pPASS -mem=AES256 ARCHIVE .; the
                             archive's path is added after ARGS)
    #% secret TEXT           writes TEXT as the first line of a password
                             file; later directives name it $SECRET
    #% existing PATH TEXT    a file of $OUT (PATH relative to it) made with
                             TEXT before the run; a PATH ending in / is an
                             empty folder
    #% file NAME TEXT        "build" takes a copy of demo/sample with a file
                             NAME holding TEXT (\n a line end, CR LF)
    #% program NAME          the same with a copy of sorvex-companion.exe named
                             NAME (one named setup*.exe ends with 3010)
    #% admin-program NAME    the same, with a manifest beside it (NAME.manifest)
                             that asks for an administrator
                             (requireAdministrator)
    #% planted DLL...        after "build": the case's program moves into a
                             folder of its own, beside a copy of the planted
                             library (sorvex-planted.dll) under each name
                             given; a copy that is loaded writes NAME.loaded
                             beside itself. $PLANTED is that folder
    #% zeros NAME BYTES      "build" takes a folder holding one file NAME of
                             BYTES zero bytes instead of demo/sample
    #% noise NAME BYTES      "build" takes a folder of files of BYTES bytes of
                             noise (which deflate cannot shrink), one per
                             directive, instead of demo/sample; with "zeros"
                             the same folder
    #% text NAME BYTES       the same with BYTES bytes of text that deflates
                             well (words of hex digits); check-extracted then
                             compares $OUT with that folder
    #% many-files FOLDERS FILES
                             "build" takes a folder of FOLDERS folders (d00,
                             d01, ...) of FILES empty files each (f0000.txt,
                             ...) instead of demo/sample; check-extracted
                             compares $OUT with it
    #% deep-tree             "build" takes a folder whose longest path passes
                             400 characters, with a component of 80 Japanese
                             characters, instead of demo/sample;
                             check-extracted compares $OUT with it
    #% zipfile-names NAME...  "build" takes an archive that Python's zipfile
                             makes of demo/sample and a file for each NAME
                             (a path with '/'; C*N in it stands for N times
                             the character C), holding its own name;
                             check-extracted compares $OUT with that tree
    #% zipfile-zip64         "build" takes demo/sample zipped by Python's
                             zipfile with force_zip64=True (the ZIP64 field in
                             every local header) and the ZIP64 end record and
                             its locator
    #% zeros-archive WRITER NAME BYTES...
                             "build" takes an archive of files of zeros (each
                             NAME of BYTES bytes, sparse) deflated by WRITER:
                             7z (7z a -tzip -mx1), zip (Info-ZIP zip) or
                             zip-fz (zip -fz, ZIP64 throughout); made once a
                             run, in WORKDIR/../cache, for both stubs
    #% build-as PROGRAM OPTIONS...
                             as "build", into PROGRAM.exe in WORKDIR (started
                             as PROGRAM.exe): a case may run several programs
    #% plain                 the program just built holds no ZIP64 record or
                             field, or preparing fails
    #% large-output          run.sh removes $OUT after the case whether it
                             passed or not (a case that unzips gigabytes)
    #% small-folder KIB      $OUT is a file system of its own, KIB KiB large
                             (tmpfs; run.sh unmounts it after the case)
    #% build OPTIONS...      built by the builder from demo/sample (shell words)
    #% patch FIELD=VALUE...  then patched (sfxfile.py: the stub CRC is redone
                             unless --keep-crc is among them;
                             name@ENTRY=NEW, csize@ENTRY=N and
                             namelength@ENTRY=0 change an entry)
    #% check-extracted [SUB] run.sh compares $OUT (or its folder SUB) with
                             demo/sample afterwards
    #% check-nothing-else-written
                             run.sh fails the case when the run wrote
                             anything outside $OUT: in WORKDIR (the
                             program's own folder and $OUT's parent) or on
                             the Wine prefix's drive C:
    #% names WRITER          "build" takes the names of names.py (accented,
                             Cyrillic, Japanese, ...) instead of demo/sample:
                             as a folder (WRITER folder) or in an archive made
                             by zipfile, 7z or zip
    #% check-names CP        run.sh checks that $OUT holds those names as code
                             page CP writes them (names.py check)
    #% exe-folder NAME       the program goes into the folder NAME of WORKDIR
                             (a name outside the locale's code page, say);
                             start it with start-utf8 $U8{$EXE}. A last
                             component "+" is that many f's that the
                             program's Windows path is 255 characters long
                             wherever the checkout is (Wine's CreateProcessW
                             starts no program whose path reaches MAX_PATH)
    #% lang LOCALE           run.sh runs the case's driver, and so the program,
                             with LANG and LC_ALL set to LOCALE: Wine takes the
                             ANSI code page from it (ja_JP.UTF-8 gives 932), and the
                             command file is written in that code page
    #% dll-overrides LIST    run.sh runs the case with WINEDLLOVERRIDES=LIST
    #% user-environment NAME VALUE
                             run.sh sets the value NAME of HKCU\Environment
                             (the user's own environment variables, from
                             which Wine builds a program's environment) to
                             VALUE for the case, and puts the key back after
    #% fixed-random BYTE     builds tests/wine/fixed_random.c for the stub's
                             kind of Wine, and run.sh preloads it (LD_PRELOAD)
                             for the case: every getrandom of the process of
                             the case's program gives BYTE bytes
    #% link NAME TARGET      a symbolic link NAME in $OUT to the folder TARGET
                             of WORKDIR, made anew with a file canary.txt
    #% check-trace           run.sh has check_trace.py read Wine's trace of
                             the program (WINEDEBUG set for it alone) in the log
    #% only x86|x64          run.sh runs the case on that kind of stub alone
    #% test-certificate      makes a self-signed certificate and its key; later
                             directives name them $CERT and $KEY
    #% test-icon             makes an icon file with a 16x16 and a 32x32 image
                             (32-bit colour); later directives name it $ICON
    #% span SIZE OPTIONS...  a spanned set of disks of SIZE bytes, built from
                             demo/sample and a 100000-byte file of noise (the
                             case's source, which check-extracted then
                             compares with); each disk folder gets a
                             .windows-label, drive A: of the Wine prefix points
                             at disk 1, $EXE is A:\SETUP.EXE and $DISKS the
                             host folder of the disks (the driver's
                             insert-disk changes the disk in A:)
    #% span-archive SIZE OPTIONS...
                             the same, made of the archive that "build" would
                             take (from zeros-archive, say) instead
In the commands, $U8{TEXT} is TEXT (variables in it expanded, backslashes
single) in UTF-8 as %XX escapes, for the driver's *-utf8 commands.
In the commands, $EXE is the case's program (in WORKDIR, beside the driver
and sorvex-companion.exe), $WORK the Windows path of WORKDIR and $SAMPLE
the Windows path of demo/sample; in commands and directives $OUT
is the Windows path of an empty folder for the case to unzip into. In the
commands that take escapes (all but "start") their backslashes are doubled.
Prints the path of the command file."""

import os
import random
import re
import shlex
import shutil
import struct
import subprocess
import sys
import zipfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "builder"))
import sfxfile  # noqa: E402
import sample_data  # noqa: E402  (tests/builder/sample_data.py)
import names  # noqa: E402  (tests/wine/names.py)

# The ANSI code page Wine takes from each locale the cases use.
LOCALE_CODE_PAGES = {"en_US.UTF-8": "cp1252", "ru_RU.UTF-8": "cp1251", "ja_JP.UTF-8": "cp932", "de_DE.UTF-8": "cp1252",
                     "ar_EG.UTF-8": "cp1256"}

# The manifest of admin-program: Windows starts such a program from a
# process that is not elevated only after the user's consent.
ADMIN_MANIFEST = """<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
<assembly xmlns="urn:schemas-microsoft-com:asm.v1" manifestVersion="1.0">
  <trustInfo xmlns="urn:schemas-microsoft-com:asm.v3">
    <security>
      <requestedPrivileges>
        <requestedExecutionLevel level="requireAdministrator" uiAccess="false"/>
      </requestedPrivileges>
    </security>
  </trustInfo>
</assembly>
"""

SAMPLE = os.path.normpath(os.path.join(HERE, "..", "..", "demo", "sample"))


# The length of the program's path for "exe-folder .../+": below MAX_PATH.
EXE_PATH_CHARS = 255


def windows_path(path):
    """Wine's Z: drive is the host's root."""
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def make_zip(args, path):
    """Runs zip over demo/sample into path, as the zip directive says."""
    reject = None
    if args[:1] == ["--reject-password"]:
        reject, args = args[1].encode(), args[2:]
    for _ in range(100):
        if os.path.exists(path):
            os.remove(path)
        subprocess.run(["zip", "-q", "-X", path] + args, cwd=SAMPLE, check=True)
        if reject is None or all(rejects(path, info, reject) for info in zipfile.ZipFile(path).infolist()):
            return
    sys.exit("zip: %s keeps passing the password check" % reject)


def rejects(path, info, password):
    """Whether password fails the check of an entry (unencrypted: trivially)."""
    if not info.flag_bits & 1:
        return True
    try:
        zipfile.ZipFile(path).open(info, pwd=password).close()
    except RuntimeError:
        return True
    return False


def make_span(work, name, builder, stub, size, options, source=None):
    """The spanned set of the span directive: (its folder, the source). With
    a source (an archive), the set is made of it instead."""
    disks = os.path.join(work, name + "-set")
    shutil.rmtree(disks, ignore_errors=True)
    if source is None:
        source = os.path.join(work, name + ".source")
        shutil.rmtree(source, ignore_errors=True)
        shutil.copytree(SAMPLE, source)
        rng = random.Random(15)
        with open(os.path.join(source, "noise.bin"), "wb") as f:
            f.write(bytes(rng.randrange(256) for _ in range(100000)))
    os.makedirs(disks)
    result = subprocess.run([builder, source, "--span", size, "-o", os.path.join(disks, "SETUP.EXE"),
                             "--stub", stub] + options, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("span: build failed: %s" % result.stderr)
    for disk in os.listdir(disks):
        with open(os.path.join(disks, disk, "label")) as f:
            label = f.read().strip()
        with open(os.path.join(disks, disk, ".windows-label"), "w") as f:
            f.write(label + "\n")
    drive = os.path.join(os.environ["WINEPREFIX"], "dosdevices", "a:")
    if os.path.lexists(drive):
        os.remove(drive)
    os.symlink(os.path.join(disks, "disk1"), drive)
    return disks, source


def many_files(source, folders, files):
    """The many-files directive's folder."""
    shutil.rmtree(source, ignore_errors=True)
    for d in range(folders):
        folder = os.path.join(source, "d%02d" % d)
        os.makedirs(folder)
        for i in range(files):
            open(os.path.join(folder, "f%04d.txt" % i), "wb").close()


def deep_tree(source):
    """A tree whose longest path passes 400 characters, with a component of
    80 Japanese characters (240 bytes: a Linux name holds 255)."""
    deep = os.path.join(source, "node_modules", "\u3042" * 80, "b" * 120, "c" * 120, "d" * 60)
    assert len(os.path.relpath(deep, source)) > 390
    os.makedirs(deep)
    with open(os.path.join(deep, "index.js"), "wb") as f:
        f.write(b"deep\n" * 10)
    with open(os.path.join(source, "top.txt"), "wb") as f:
        f.write(b"top\n")


def expand_name(name):
    """A zipfile-names NAME with each C*N written out."""
    return re.sub(r"(.)\*(\d+)", lambda m: m.group(1) * int(m.group(2)), name)


def zipfile_names(source, archive, names):
    """The zipfile-names directive: the tree in source, the archive of it."""
    shutil.rmtree(source, ignore_errors=True)
    shutil.copytree(SAMPLE, source)
    for name in map(expand_name, names):
        path = os.path.join(source, *name.split("/"))
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(name.encode() + b"\n")
    with zipfile.ZipFile(archive, "w", zipfile.ZIP_DEFLATED) as z:
        for folder, dirs, files in os.walk(source):
            dirs.sort()
            for n in sorted(files):
                p = os.path.join(folder, n)
                z.write(p, os.path.relpath(p, source).replace(os.sep, "/"))


def zipfile_zip64(path):
    """demo/sample by zipfile with every ZIP64 record it can write: a
    file-count limit of 1 makes it write the ZIP64 end record and locator."""
    saved, zipfile.ZIP_FILECOUNT_LIMIT = zipfile.ZIP_FILECOUNT_LIMIT, 1
    try:
        with zipfile.ZipFile(path, "w", zipfile.ZIP_DEFLATED) as z:
            for folder, dirs, files in os.walk(SAMPLE):
                dirs.sort()
                for n in sorted(files):
                    p = os.path.join(folder, n)
                    with open(p, "rb") as f, z.open(os.path.relpath(p, SAMPLE), "w", force_zip64=True) as w:
                        w.write(f.read())
    finally:
        zipfile.ZIP_FILECOUNT_LIMIT = saved
    with open(path, "rb") as f:
        data = f.read()
    if b"PK\x06\x06" not in data or b"PK\x06\x07" not in data:
        sys.exit("zipfile-zip64: zipfile wrote no ZIP64 end record")


ZEROS_WRITERS = {"7z": ["7z", "a", "-tzip", "-mx1", "-bd", "-bso0"], "zip": ["zip", "-q", "-X"],
                 "zip-fz": ["zip", "-q", "-X", "-fz"]}


def zeros_archive(work, writer, files):
    """The zeros-archive directive's archive (made once, kept in the cache)."""
    cache = os.path.join(work, "..", "cache")
    key = writer + "".join("-%s-%s" % pair for pair in files)
    archive = os.path.join(cache, key + ".zip")
    if os.path.exists(archive):
        return archive
    source = os.path.join(cache, key)
    shutil.rmtree(source, ignore_errors=True)
    os.makedirs(source)
    for name, size in files:
        with open(os.path.join(source, name), "wb") as f:
            f.truncate(int(size))
    subprocess.run(ZEROS_WRITERS[writer] + [archive + ".part"] + [name for name, _ in files], cwd=source, check=True)
    shutil.rmtree(source)
    os.rename(archive + ".part", archive)
    return archive


def check_plain(exe):
    """Fails when the program holds a ZIP64 end record or field."""
    with open(exe, "rb") as f:
        data = f.read()
    zip64 = [info.filename for info in zipfile.ZipFile(exe).infolist() if has_zip64_field(info.extra)]
    if b"PK\x06\x06" in data or zip64:
        sys.exit("plain: %s uses ZIP64 (%s)" % (exe, ", ".join(zip64) or "the end record"))


def has_zip64_field(extra):
    while len(extra) >= 4:
        kind, size = struct.unpack_from("<HH", extra)
        if kind == 1:
            return True
        extra = extra[4 + size:]
    return False


def test_icon(sizes):
    """An icon file with one 32-bit image of each size: a DIB (header, then
    the colour rows bottom up, then the 1-bit mask rows), a diagonal split
    between two colours."""
    images = []
    for n in sizes:
        pixels = b"".join(struct.pack("<I", 0xFF2060C0 if x > y else 0xFFF0A020) for y in range(n) for x in range(n))
        mask = b"\0" * (((n + 31) // 32 * 4) * n)
        header = struct.pack("<IiiHHIIiiII", 40, n, 2 * n, 1, 32, 0, len(pixels) + len(mask), 0, 0, 0, 0)
        images.append((n, header + pixels + mask))
    out = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    for n, data in images:
        out += struct.pack("<BBBBHHII", n, n, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
    return out + b"".join(data for _, data in images)


def moved_stub(stub, path):
    """A copy of the stub rebased 256 MiB higher, written to path: pefile
    reads its relocations, and each is applied to the file's bytes."""
    import pefile
    with open(stub, "rb") as f:
        data = bytearray(f.read())
    pe = pefile.PE(data=bytes(data))
    delta = 0x10000000
    width = {pefile.RELOCATION_TYPE["IMAGE_REL_BASED_HIGHLOW"]: 4, pefile.RELOCATION_TYPE["IMAGE_REL_BASED_DIR64"]: 8}
    for block in pe.DIRECTORY_ENTRY_BASERELOC:
        for entry in block.entries:
            if entry.type == pefile.RELOCATION_TYPE["IMAGE_REL_BASED_ABSOLUTE"]:
                continue
            size = width[entry.type]
            at = pe.get_offset_from_rva(entry.rva)
            value = int.from_bytes(data[at:at + size], "little") + delta
            data[at:at + size] = value.to_bytes(size, "little")
    base = pe.OPTIONAL_HEADER.get_field_absolute_offset("ImageBase")
    size = 8 if pe.PE_TYPE == pefile.OPTIONAL_HEADER_MAGIC_PE_PLUS else 4
    data[base:base + size] = (pe.OPTIONAL_HEADER.ImageBase + delta).to_bytes(size, "little")
    with open(path, "wb") as f:
        f.write(data)
    return path


def pefile_machine(path):
    """The Machine field of a PE file's header (0x14C i386, 0x8664 x86-64)."""
    with open(path, "rb") as f:
        data = f.read(4096)
    at = struct.unpack_from("<I", data, 0x3C)[0]
    return struct.unpack_from("<H", data, at + 4)[0]


def main(script, work, builder, stub):
    name = os.path.splitext(os.path.basename(script))[0]
    exe = os.path.join(work, name + ".exe")
    out = os.path.join(work, "out", name)
    os.makedirs(out, exist_ok=True)
    archive = os.path.join(work, name + ".zip")
    source = SAMPLE
    program = name + ".exe"
    disks = ""
    locale = None
    commands = []
    with open(script) as f:
        lines = f.read().splitlines()
    for line in lines:
        if line.startswith("#% "):
            line = line.replace("$OUT", windows_path(out))
            line = line.replace("$CERT", os.path.join(work, "cert.pem")).replace("$KEY", os.path.join(work, "key.pem"))
            line = line.replace("$ICON", os.path.join(work, "test.ico"))
            line = line.replace("$SECRET", os.path.join(work, name + ".secret"))
            directive, _, rest = line[3:].partition(" ")
            if directive == "moved-stub":
                stub = moved_stub(stub, os.path.join(work, name + "-stub.exe"))
            elif directive == "stub":
                shutil.copyfile(stub, exe)
            elif directive == "zip":
                make_zip(shlex.split(rest), archive)
                source = archive
            elif directive == "7z":
                if os.path.exists(archive):
                    os.remove(archive)
                subprocess.run(["7z"] + shlex.split(rest) + ["-bd", "-bso0", archive, "."], cwd=SAMPLE, check=True)
                source = archive
            elif directive == "fixed-random":
                # The shim for the stub's kind of Wine (i386 or x86-64).
                bits = "-m32" if pefile_machine(stub) == 0x14C else "-m64"
                subprocess.run(["cc", bits, "-shared", "-fPIC", "-nostdlib", "-O0", "-DFIXED_BYTE=" + rest.strip(),
                                '-DFIXED_PROGRAM="%s.exe"' % name,
                                "-o", os.path.join(work, name + ".fixed-random.so"),
                                os.path.join(HERE, "fixed_random.c")], check=True)
            elif directive == "link":
                link, target = rest.split()
                target = os.path.join(work, target)
                shutil.rmtree(target, ignore_errors=True)
                os.makedirs(target)
                with open(os.path.join(target, "canary.txt"), "w") as f:
                    f.write("canary")
                os.symlink(target, os.path.join(out, link))
            elif directive == "secret":
                with open(os.path.join(work, name + ".secret"), "w") as f:
                    f.write(rest + "\n")
            elif directive in ("file", "program", "admin-program"):
                name_, _, text = rest.partition(" ")
                if source != os.path.join(work, name + "-source"):
                    source = os.path.join(work, name + "-source")
                    shutil.rmtree(source, ignore_errors=True)
                    shutil.copytree(SAMPLE, source)
                if directive == "file":
                    with open(os.path.join(source, name_), "wb") as f:
                        f.write(text.replace("\\n", "\r\n").encode())
                else:
                    shutil.copyfile(os.path.join(work, "sorvex-companion.exe"), os.path.join(source, name_))
                if directive == "admin-program":
                    with open(os.path.join(source, name_ + ".manifest"), "w") as f:
                        f.write(ADMIN_MANIFEST)
            elif directive == "planted":
                planted = os.path.join(work, name + "-planted")
                shutil.rmtree(planted, ignore_errors=True)
                os.makedirs(planted)
                for dll in rest.split():
                    shutil.copyfile(os.path.join(work, "sorvex-planted.dll"), os.path.join(planted, dll))
                shutil.move(exe, os.path.join(planted, name + ".exe"))
                program = name + "-planted\\" + name + ".exe"
            elif directive in ("zeros", "noise", "text"):
                name_, size = rest.split()
                if source != os.path.join(work, name + "-source"):
                    source = os.path.join(work, name + "-source")
                    shutil.rmtree(source, ignore_errors=True)
                    os.makedirs(source)
                with open(os.path.join(source, name_), "wb") as f:
                    if directive == "zeros":
                        f.truncate(int(size))
                    elif directive == "text":
                        f.write(sample_data.words(int(size), name_))
                    else:
                        f.write(random.Random(name_).randbytes(int(size)))
            elif directive == "many-files":
                source = os.path.join(work, name + "-source")
                many_files(source, *(int(n) for n in rest.split()))
            elif directive == "deep-tree":
                source = os.path.join(work, name + "-source")
                shutil.rmtree(source, ignore_errors=True)
                deep_tree(source)
            elif directive == "zipfile-names":
                zipfile_names(os.path.join(work, name + "-source"), archive, rest.split())
                source = archive
            elif directive == "zipfile-zip64":
                zipfile_zip64(archive)
                source = archive
            elif directive == "zeros-archive":
                words = rest.split()
                source = zeros_archive(work, words[0], list(zip(words[1::2], words[2::2])))
            elif directive == "plain":
                check_plain(built)
            elif directive == "small-folder":
                subprocess.run(["mount", "-t", "tmpfs", "-o", "size=%sk" % rest.strip(), "tmpfs", out], check=True)
            elif directive == "test-certificate":
                subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes",
                                "-keyout", os.path.join(work, "key.pem"), "-out", os.path.join(work, "cert.pem"),
                                "-subj", "/CN=Sorvex test signer", "-days", "2"], check=True, capture_output=True)
            elif directive == "test-icon":
                with open(os.path.join(work, "test.ico"), "wb") as f:
                    f.write(test_icon((16, 32)))
            elif directive == "existing":
                relative, _, text = rest.partition(" ")
                target = os.path.join(out, relative)
                os.makedirs(os.path.dirname(target), exist_ok=True)
                if relative.endswith("/"):
                    continue
                with open(target, "w") as f:
                    f.write(text)
            elif directive == "names":
                source = os.path.join(work, name + "-source")
                shutil.rmtree(source, ignore_errors=True)
                names.make_source(source)
                if rest.strip() != "folder":
                    names.make_archive(rest.strip(), source, archive)
                    source = archive
            elif directive in ("build", "build-as"):
                built = exe
                if directive == "build-as":
                    program_name, _, rest = rest.partition(" ")
                    built = os.path.join(work, program_name + ".exe")
                result = subprocess.run([builder, source, "-o", built, "--stub", stub] + shlex.split(rest),
                                        capture_output=True, text=True)
                if result.returncode != 0:
                    sys.exit("%s: build failed: %s" % (script, result.stderr))
            elif directive in ("span", "span-archive"):
                words = shlex.split(rest)
                disks, _ = make_span(work, name, builder, stub, words[0], words[1:],
                                     source if directive == "span-archive" else None)
                program = "A:\\SETUP.EXE"
            elif directive == "patch":
                sfxfile.main(["sfxfile", exe] + shlex.split(rest))
            elif directive == "lang":
                locale = rest.strip()
            elif directive == "exe-folder":
                folder = os.path.join(work, rest.strip())
                if os.path.basename(folder) == "+":
                    parent = os.path.dirname(folder)
                    fill = EXE_PATH_CHARS - len(windows_path(os.path.join(parent, "", name + ".exe"))) - 1
                    if fill < 1:
                        sys.exit("%s: the work folder is too deep for a %d-character program path" %
                                 (script, EXE_PATH_CHARS))
                    folder = os.path.join(parent, "f" * fill)
                os.makedirs(folder, exist_ok=True)
                shutil.move(exe, os.path.join(folder, name + ".exe"))
                program = windows_path(os.path.join(folder, name + ".exe"))
            elif directive not in ("check-extracted", "check-nothing-else-written", "only", "check-names", "dll-overrides",
                                   "user-environment", "large-output",
                                   "check-trace"):
                sys.exit("%s: unknown directive %s" % (script, directive))
            continue
        folders = (("$OUT", out), ("$SAMPLE", SAMPLE), ("$WORK", work), ("$PLANTED", os.path.join(work, name + "-planted")),
                   ("$SECRET", os.path.join(work, name + ".secret")))

        def utf8_escapes(match):
            text = match.group(1).replace("$EXE", program)
            for variable, folder in folders:
                text = text.replace(variable, windows_path(folder))
            return "".join("%%%02X" % b for b in text.encode())
        line = re.sub(r"\$U8\{([^}]*)\}", utf8_escapes, line)
        for variable, folder in folders:
            path = windows_path(folder)
            if not line.lstrip().startswith("start "):
                path = path.replace("\\", "\\\\")
            line = line.replace(variable, path)
        commands.append(line.replace("$EXE", program).replace("$DISKS", disks))
    path = os.path.join(work, name + ".cmds")
    # The driver reads its texts as ANSI text, so the command file is in the
    # code page of the case's locale (Python's tables, not the builder's).
    with open(path, "w", encoding=LOCALE_CODE_PAGES.get(locale)) as f:
        f.write("\n".join(commands) + "\n")
    print(path)


if __name__ == "__main__":
    main(*sys.argv[1:])
