"""The packages users install: a .deb on Linux that passes lintian and
states the licence in Debian's machine-readable copyright format, a .zip per
Windows target, named as its preset, that holds the programs, README and the
licence in Windows' line ends."""

import gzip
import io
import os
import re
import subprocess
import tarfile
import zipfile

import pytest

from conftest import PROGRAM_DIR as BUILD, PROGRAMS, ROOT, project_version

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
        assert package.name == f"consoletrio-{project_version()}-{WINDOWS_TARGETS[os.environ['PE_FORMAT']]}.zip"
        archive = zipfile.ZipFile(package)
        folder = package.stem
        expected = [f"{folder}/{p}.exe" for p in PROGRAMS] + [f"{folder}/README.md", f"{folder}/LICENSE.txt"]
        assert sorted(archive.namelist()) == sorted(expected)
        licence = archive.read(f"{folder}/LICENSE.txt")
        assert licence == LICENSE.replace("\n", "\r\n").encode()
        assert b"\n" not in licence.replace(b"\r\n", b"")
        return

    # A cross build's package is for the machine its programs run on.
    assert field(package, "Architecture") == debian_architecture(BUILD / "tallygrid")
    assert field(package, "Version") == project_version()
    listing = subprocess.run(["dpkg-deb", "--contents", package], check=True, capture_output=True, text=True).stdout
    files = sorted(line.split()[-1] for line in listing.splitlines() if not line.startswith("d"))
    assert files == sorted(
        [f"./usr/bin/{p}" for p in PROGRAMS]
        + [f"./usr/share/man/man1/{p}.1.gz" for p in PROGRAMS]
        + ["./usr/share/doc/consoletrio/changelog.gz", "./usr/share/doc/consoletrio/copyright"]
    )
    lintian = subprocess.run(["lintian", "--fail-on", "error", package], capture_output=True, text=True)
    assert lintian.returncode == 0, lintian.stdout
    with tarfile.open(fileobj=io.BytesIO(files_of(package))) as files:
        assert_copyright_states_the_licence(files.extractfile("./usr/share/doc/consoletrio/copyright").read().decode())
        changelog = gzip.decompress(files.extractfile("./usr/share/doc/consoletrio/changelog.gz").read()).decode()
    # Its latest entry, the first: the release this package is.
    latest = re.match(r"consoletrio \(([^)]+)\) ", changelog)
    assert latest, f"the changelog does not start with an entry: {changelog[:80]!r}"
    assert latest[1] == project_version(), "packaging/changelog's latest entry is not the project's version"


def field(package, name):
    return subprocess.run(["dpkg-deb", "--field", package, name], check=True, capture_output=True, text=True).stdout.strip()


def files_of(package):
    """The .deb's files, as a tar archive."""
    return subprocess.run(["dpkg-deb", "--fsys-tarfile", package], check=True, capture_output=True).stdout


def assert_copyright_states_the_licence(text):
    """The installed copyright file, read as Debian's format 1.0 reads it:
    one paragraph for the whole work under the Expat (MIT) licence, whose
    holder and text are those of LICENSE."""
    title, holder, licence = LICENSE.rstrip("\n").split("\n\n", 2)
    assert (title, holder[: len("Copyright (c) ")]) == ("MIT License", "Copyright (c) ")
    header, files_paragraph = text.rstrip("\n").split("\n\n")
    assert header.splitlines()[0] == "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/"
    assert "Upstream-Name: consoletrio" in header.splitlines()
    lines = files_paragraph.splitlines()
    assert lines[:3] == ["Files: *", "Copyright: " + holder.removeprefix("Copyright (c) "), "License: Expat"]
    body = "\n".join("" if line == " ." else line.removeprefix(" ") for line in lines[3:])
    assert body == licence
