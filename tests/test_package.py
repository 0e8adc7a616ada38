"""The packages users install: a .deb on Linux that passes lintian, a .zip
per Windows target that holds the programs and README."""

import os
import subprocess
import zipfile
from pathlib import Path

import pytest

from conftest import PROGRAMS

BUILD = Path(os.environ["PROGRAM_DIR"])

# Debian's name for the machine an ELF program is built for, by its class
# (32 or 64 bits), byte order and machine number: the machines built here.
DEBIAN_ARCHITECTURES = {(2, 1, 62): "amd64", (2, 1, 183): "arm64", (2, 2, 22): "s390x"}


def debian_architecture(program):
    header = program.read_bytes()[:20]
    elf_class, byte_order = header[4], header[5]
    machine = int.from_bytes(header[18:20], "little" if byte_order == 1 else "big")
    key = (elf_class, byte_order, machine)
    if key not in DEBIAN_ARCHITECTURES:
        pytest.fail(f"{program} is for an ELF machine (class, byte order, number) {key} this test does not know")
    return DEBIAN_ARCHITECTURES[key]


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

    # A cross build's package is for the machine its programs run on.
    field = subprocess.run(["dpkg-deb", "--field", package, "Architecture"], check=True, capture_output=True, text=True)
    assert field.stdout.strip() == debian_architecture(BUILD / "tallygrid")
    listing = subprocess.run(["dpkg-deb", "--contents", package], check=True, capture_output=True, text=True).stdout
    files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
    assert files == sorted(
        [f"./usr/bin/{p}" for p in PROGRAMS]
        + [f"./usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
        + ["./usr/share/doc/consoletrio/changelog.gz", "./usr/share/doc/consoletrio/copyright"]
    )
    lintian = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, text=True)
    assert lintian.returncode == 0, lintian.stdout
