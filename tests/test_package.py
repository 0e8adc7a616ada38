"""The packages users install: a .deb on Linux that passes lintian and
states the licence in Debian's machine-readable copyright format, a .zip per
Windows target, named as its preset, that holds the programs, README and the
licence in Windows' line ends."""

import io
import os
import subprocess
import tarfile
import zipfile
from pathlib import Path

import pytest

from conftest import PROGRAMS, ROOT

BUILD = Path(os.environ["PROGRAM_DIR"])
LICENSE = (ROOT / "LICENSE").read_text()
# The Windows target of each processor, as the presets name them.
WINDOWS_TARGETS = {"pei-x86-64": "windows-x64", "pei-i386": "windows-i686"}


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
        assert package.name == f"consoletrio-1.0.0-{WINDOWS_TARGETS[os.environ['PE_FORMAT']]}.zip"
        archive = zipfile.ZipFile(package)
        folder = package.stem
        expected = [f"{folder}/{p}.exe" for p in PROGRAMS] + [f"{folder}/README.md", f"{folder}/LICENSE.txt"]
        assert sorted(archive.namelist()) == sorted(expected)
        licence = archive.read(f"{folder}/LICENSE.txt")
        assert licence == LICENSE.replace("\n", "\r\n").encode()
        assert b"\n" not in licence.replace(b"\r\n", b"")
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
    assert_copyright_states_the_licence(package)


def assert_copyright_states_the_licence(package):
    """The installed copyright file, read as Debian's format 1.0 reads it:
    one paragraph for the whole work under the Expat (MIT) licence, its text
    that of LICENSE."""
    tar = subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True, capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(tar)) as files:
        text = files.extractfile("./usr/share/doc/consoletrio/copyright").read().decode()
    header, files_paragraph = text.rstrip("\n").split("\n\n")
    assert header.splitlines()[0] == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    assert "Upstream-Name: consoletrio" in header.splitlines()
    lines = files_paragraph.splitlines()
    assert lines[:3] == ["Files: *", "Copyright: 2026 the consoletrio authors", "License: Expat"]
    body = "\n".join("" if line == " ." else line.removeprefix(" ") for line in lines[3:])
    assert "Copyright (c) 2026 the consoletrio authors" in LICENSE
    assert LICENSE.rstrip("\n").endswith("\n\n" + body)
