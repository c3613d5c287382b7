"""The names of the Wine cases in other code pages (names-*.script).

    names.py check FOLDER CODE_PAGE   compares what a case unzipped into FOLDER
                                      with what that code page must give

The same names as the native end-to-end test: accented Swedish, Japanese,
Russian, Hebrew mixed with Japanese (no single Windows code page holds it)
and katakana "so" (its second byte in code page 932 is '\\'). Wine keeps
file names in Unicode and writes them on the host in UTF-8, so what lands is
compared as text: the name as the code page shows it, '_' for what it
cannot."""
import os
import subprocess
import sys
import zipfile

FILES = {
    "plain.txt": b"0",
    "Räksmörgås/café.txt": b"1",
    "日本語.txt": b"2",
    "Привет.txt": b"3",
    "ש日本語.txt": b"4",
    "ソ.txt": b"5",
}

LANDED = {
    # The manifest's UTF-8 process code page, honoured by Windows 10 1903
    # and later and by Wine, in every locale: the names as stored.
    65001: list(FILES),
    1252: ["plain.txt", "Räksmörgås/café.txt", "___.txt", "______.txt", "____.txt", "_.txt"],
    1251: ["plain.txt", "R_ksm_rg_s/caf_.txt", "___.txt", "Привет.txt", "____.txt", "_.txt"],
    932: ["plain.txt", "R_ksm_rg_s/caf_.txt", "日本語.txt", "Привет.txt", "_日本語.txt", "_.txt"],
}


def make_source(folder):
    """The names as a folder."""
    for name, data in FILES.items():
        path = os.path.join(folder, name)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        with open(path, "wb") as f:
            f.write(data)


def make_archive(writer, folder, archive):
    """The folder's names in an archive made by writer: zipfile, 7z or zip."""
    utf8 = dict(os.environ, LC_ALL="C.UTF-8")
    if os.path.exists(archive):
        os.remove(archive)
    if writer == "zipfile":
        with zipfile.ZipFile(archive, "w") as z:
            for name, data in FILES.items():
                z.writestr(name, data)
    elif writer == "7z":
        subprocess.run(["7z", "a", "-tzip", "-bd", "-y", archive, "."], cwd=folder, env=utf8, check=True,
                       capture_output=True)
    elif writer == "zip":
        subprocess.run(["zip", "-q", "-r", archive, "."], cwd=folder, env=utf8, check=True)
    else:
        sys.exit("names: unknown writer " + writer)


def check(folder, code_page):
    landed = []
    for parent, _, files in os.walk(folder):
        for f in files:
            landed.append(os.path.relpath(os.path.join(parent, f), folder))
    expected = LANDED[int(code_page)]
    if sorted(landed) != sorted(expected):
        sys.exit("names: code page %s: unzipped %r, expected %r" % (code_page, sorted(landed), sorted(expected)))
    for name, data in zip(expected, FILES.values()):
        with open(os.path.join(folder, name), "rb") as f:
            if f.read() != data:
                sys.exit("names: %s holds the wrong data" % name)
    print("names: code page %s: %d files as expected:" % (code_page, len(landed)))
    for name in sorted(landed):
        print("    " + name)


if __name__ == "__main__":
    if sys.argv[1:2] == ["check"]:
        check(sys.argv[2], sys.argv[3])
    else:
        sys.exit(__doc__)
