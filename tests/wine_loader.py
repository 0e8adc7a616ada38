"""Runs a build's Wine steps only where this machine can start its Wine loader.

    wine_loader.py setup NOTE PACKAGE LOADER ARGUMENT...
    wine_loader.py run NOTE COMMAND...

`setup`, the first Wine step of a build, starts LOADER with its ARGUMENTs
and finds out on the way whether it can start at all. Wine's loader for
32-bit programs is itself 32-bit x86 Linux code, and some kernels run none:
they refuse it with "Exec format error". Only that refusal, of a loader
that is a 32-bit x86 program, skips: the reason is written to NOTE and the
exit status is SKIPPED, which CTest reports as skipped. Any other failure is
one, and a loader that is not there names the PACKAGE that brings it.

`run` runs COMMAND, or skips with NOTE's reason when `setup` wrote one.
"""

import errno
import os
import subprocess
import sys
from pathlib import Path

SKIPPED = 77  # the SKIP_RETURN_CODE that tests/CMakeLists.txt gives CTest


def is_32_bit_x86_program(path):
    """An ELF file for 32-bit x86: its class (byte 4) 32-bit, its byte order
    (byte 5) little-endian and its machine (bytes 18-19) EM_386."""
    with open(path, "rb") as file:
        header = file.read(20)
    return header[:6] == b"\x7fELF\x01\x01" and header[18:20] == b"\x03\x00"


def setup(note, package, loader, *arguments):
    note.unlink(missing_ok=True)
    try:
        return subprocess.run([loader, *arguments], check=False).returncode
    except FileNotFoundError:
        sys.exit(f"{loader}: Wine's loader is not installed; {package} has it, as scripts/check.sh installs")
    except OSError as error:
        if error.errno != errno.ENOEXEC or not is_32_bit_x86_program(loader):
            raise
        reason = (
            "skipped the programs' runs under Wine: this machine runs no 32-bit x86 code "
            f'(starting {loader}, Wine\'s loader for 32-bit programs, gives "{error.strerror}"); '
            "the programs are still built, and their images and package checked"
        )
    note.write_text(reason + "\n")
    print(reason)
    return SKIPPED


def run(note, *command):
    if note.exists():
        print(note.read_text(), end="")
        return SKIPPED
    os.execvp(command[0], command)


if __name__ == "__main__":
    step, note, *rest = sys.argv[1:]
    sys.exit({"setup": setup, "run": run}[step](Path(note), *rest))
