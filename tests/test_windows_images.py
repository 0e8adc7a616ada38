"""The Windows programs as files: each a console executable of the expected
machine that runs alone, importing nothing but KERNEL32.dll and msvcrt.dll."""

import os
import re
import subprocess

import pytest

from conftest import PROGRAM_DIR, PROGRAMS

# CTest names the build's objdump and the image format it must find.
OBJDUMP = os.environ.get("OBJDUMP", "")
FORMAT = os.environ.get("PE_FORMAT", "")
if not (OBJDUMP and FORMAT):
    pytest.skip(
        "inspects the programs of a Windows build, as CTest runs it there (ctest --preset windows-x64), "
        "with OBJDUMP, PE_FORMAT and PROGRAM_DIR set: OBJDUMP or PE_FORMAT is not set",
        allow_module_level=True,
    )


@pytest.mark.parametrize("name", PROGRAMS)
def test_executable_is_a_self_contained_console_program(name):
    headers = subprocess.run([OBJDUMP, "-p", PROGRAM_DIR / f"{name}.exe"], capture_output=True, check=True, text=True)
    assert f"file format {FORMAT}" in headers.stdout
    assert re.search(r"^Subsystem\s+00000003\s+\(Windows CUI\)", headers.stdout, re.M)
    imports = re.findall(r"DLL Name: (\S+)", headers.stdout)
    assert sorted(imports, key=str.lower) == ["KERNEL32.dll", "msvcrt.dll"]
