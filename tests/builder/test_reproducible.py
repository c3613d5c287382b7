"""Two clean builds of one commit, in two folders, give byte-identical
stubs and an identical Debian package: nothing in them depends on when or
where they were built."""

import os
import subprocess
import tempfile
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))


def clean_build(folder):
    """Builds both stubs and the package as `make package` does, into folder;
    returns the paths of what is compared."""
    dirs = {"WIN32": os.path.join(folder, "win32"), "WIN64": os.path.join(folder, "win64"),
            "RELEASE": os.path.join(folder, "release")}
    result = subprocess.run(["make", "-C", ROOT, "package"] + ["%s=%s" % kv for kv in dirs.items()],
                            capture_output=True, text=True)
    if result.returncode != 0:
        raise AssertionError("make package failed:\n" + result.stdout[-3000:] + result.stderr[-3000:])
    debs = [n for n in os.listdir(dirs["RELEASE"]) if n.endswith(".deb")]
    assert len(debs) == 1, debs
    return {"x86 stub": os.path.join(dirs["WIN32"], "sorvex-stub.exe"),
            "x64 stub": os.path.join(dirs["WIN64"], "sorvex-stub.exe"),
            "package": os.path.join(dirs["RELEASE"], debs[0])}


class Reproducible(unittest.TestCase):

    def test_two_clean_builds_give_the_same_bytes(self):
        with tempfile.TemporaryDirectory(prefix="sorvex-repro-") as top:
            first = clean_build(os.path.join(top, "first"))
            second = clean_build(os.path.join(top, "second-build-elsewhere"))
            for what in first:
                with self.subTest(what):
                    with open(first[what], "rb") as a, open(second[what], "rb") as b:
                        self.assertTrue(a.read() == b.read(), "%s differs between two builds" % what)


if __name__ == "__main__":
    unittest.main()
