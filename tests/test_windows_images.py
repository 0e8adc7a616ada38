"""The Windows programs as files: each a console executable of the expected
machine that runs alone, importing nothing but KERNEL32.dll and msvcrt.dll."""

import os
import re
import subprocess
from pathlib import Path

import pytest

from conftest import PROGRAMS

PROGRAM_DIR = Path(os.environ["PROGRAM_DIR"])
OBJDUMP = os.environ["OBJDUMP"]
FORMAT = os.environ["PE_FORMAT"]


@pytest.mark.parametrize("name", PROGRAMS)
def test_executable_is_a_self_contained_console_program(name):
    headers = subprocess.run([OBJDUMP, "-p", PROGRAM_DIR / f"{name}.exe"], capture_output=True, check=True, text=True)
    assert f"file format {FORMAT}" in headers.stdout
    assert re.search(r"^Subsystem\s+00000003\s+\(Windows CUI\)", headers.stdout, re.M)
    imports = re.findall(r"DLL Name: (\S+)", headers.stdout)
    assert sorted(imports, key=str.lower) == ["KERNEL32.dll", "msvcrt.dll"]
