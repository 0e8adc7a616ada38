"""The packages users install: a .deb on Linux that passes lintian, a .zip
per Windows target that holds the programs and README."""

import os
import subprocess
import zipfile
from pathlib import Path

from conftest import PROGRAMS

BUILD = Path(os.environ["PROGRAM_DIR"])

def make_package(into):
    subprocess.run(["cpack", "--config", BUILD / "CPackConfig.cmake", "-B", into], check=True, capture_output=True)
    (package,) = [p for p in into.iterdir() if p.suffix in (".deb", ".zip")]
    return package


def test_package(tmp_path):
    package = make_package(tmp_path)
    if package.suffix == ".zip":
        names = zipfile.ZipFile(package).namelist()
        folder = package.stem
        assert sorted(names) == sorted([f"{folder}/{p}.exe" for p in PROGRAMS] + [f"{folder}/README.md"])
        return

    listing = subprocess.run(["dpkg-deb", "--contents", package], check=True, capture_output=True, text=True).stdout
    files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
    assert files == sorted(
        [f"./usr/bin/{p}" for p in PROGRAMS]
        + [f"./usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
        + ["./usr/share/doc/consoletrio/changelog.gz", "./usr/share/doc/consoletrio/copyright"]
    )
    lintian = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, text=True)
    assert lintian.returncode == 0, lintian.stdout
