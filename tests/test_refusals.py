"""What the programs refuse: the message on standard error, nothing more on
standard output than the dialogue had reached, and exit status 1."""

import os
import subprocess

import pytest

from conftest import PATIENCE, PROGRAMS, program, run_piped

TALLY_ASKED = b"Enter the order of matrix "
TALLY_CELLS = b"Enter the order of matrix *\n\nEnter the elements of matrix \n"
ECHO_ASKED = b"Enter the no. of column\n"
ECHO_CELLS = b"Enter the no. of column\nEnter the no. of rows\nEnter the elements of Matrix\n"
VERDICT_ASKED = b"enter total \n"

CASES = {
    # Counts past the table, refused as soon as they are read.
    "row count too large": (
        "tallygrid",
        b"60 2",
        TALLY_ASKED,
        "tallygrid: the row count 60 is larger than 49, the most this program holds",
    ),
    "column count too large": (
        "tallygrid",
        b"49 50",
        TALLY_ASKED + b"*\n",
        "tallygrid: the column count 50 is larger than 49, the most this program holds",
    ),
    "gridecho first count too large": (
        "gridecho",
        b"101 1",
        ECHO_ASKED,
        "gridecho: the column count 101 is larger than 100, the most this program holds",
    ),
    "gridecho second count too large": (
        "gridecho",
        b"1 2147483647",
        ECHO_ASKED + b"Enter the no. of rows\n",
        "gridecho: the row count 2147483647 is larger than 100, the most this program holds",
    ),
    # Text where a number belongs.
    "word for a count": ("tallygrid", b"two", TALLY_ASKED, 'tallygrid: expected an integer for the row count, found "two"'),
    "lone sign": ("totalverdict", b"- 5", VERDICT_ASKED, 'totalverdict: expected an integer for the total, found "-"'),
    "double sign": ("totalverdict", b"--5", VERDICT_ASKED, 'totalverdict: expected an integer for the total, found "--5"'),
    "digits then letters in a matrix": (
        "tallygrid",
        b"1 2 12abc 3",
        TALLY_CELLS,
        'tallygrid: expected an integer for row 1, column 2, found "abc"',
    ),
    "gridecho cell": ("gridecho", b"2 2 1 2 3 x", ECHO_CELLS, 'gridecho: expected an integer for line 2, value 2, found "x"'),
    "a long word is cut short": (
        "totalverdict",
        b"z" * 5000,
        VERDICT_ASKED,
        'totalverdict: expected an integer for the total, found "' + "z" * 24 + '..."',
    ),
    "bytes that could upset a terminal are spelled out": (
        "totalverdict",
        b'\x1b[2J\x00\xc3\xa9"\\',
        VERDICT_ASKED,
        'totalverdict: expected an integer for the total, found "\\x1b[2J\\x00\\xc3\\xa9\\"\\\\"',
    ),
    # Numbers past the 32-bit range.
    "one past the largest": (
        "totalverdict",
        b"2147483648",
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "2147483648"',
    ),
    "one past the smallest": (
        "gridecho",
        b"1 1 -2147483649",
        ECHO_CELLS,
        'gridecho: expected an integer from -2147483648 to 2147483647 for line 1, value 1, found "-2147483649"',
    ),
    "many digits": (
        "tallygrid",
        b"1" * 100 + b" 1",
        TALLY_ASKED,
        'tallygrid: expected an integer from -2147483648 to 2147483647 for the row count, found "'
        + "1" * 24
        + '..."',
    ),
    # Standard input is read in blocks of 4096 bytes; the number straddles two
    # and the input ends right after it.
    "a number across two blocks of input": (
        "totalverdict",
        b" " * 4090 + b"99999999999",
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "99999999999"',
    ),
    "a multiple of 2^32 is not taken as its low bits": (
        "totalverdict",
        b"4294967296",
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "4294967296"',
    ),
    # Input that ends too soon.
    "no input at all": ("totalverdict", b"", VERDICT_ASKED, "totalverdict: expected an integer for the total, found the end of input"),
    "only blanks": ("tallygrid", b" \n\t ", TALLY_ASKED, "tallygrid: expected an integer for the row count, found the end of input"),
    "matrix cut short": (
        "tallygrid",
        b"2 2 1 2 3",
        TALLY_CELLS,
        "tallygrid: expected an integer for row 2, column 2, found the end of input",
    ),
    "gridecho second count missing": (
        "gridecho",
        b"3",
        ECHO_ASKED + b"Enter the no. of rows\n",
        "gridecho: expected an integer for the row count, found the end of input",
    ),
}


@pytest.mark.parametrize("name, stdin, stdout, message", CASES.values(), ids=CASES.keys())
def test_refusal(name, stdin, stdout, message):
    result = run_piped(name, stdin)
    assert result.stderr.decode() == message + "\n"
    assert result.stdout == stdout
    assert result.returncode == 1


@pytest.mark.parametrize("name", PROGRAMS)
def test_output_that_cannot_be_written_is_an_error(name):
    with open("/dev/full", "wb") as full:
        result = run_piped(name, b"1 1 1", stdout=full)
    assert result.stderr == f"{name}: cannot write standard output: No space left on device\n".encode()
    assert result.returncode == 1


def test_closed_standard_output_is_an_error():
    result = subprocess.run(
        [program("totalverdict")],
        input=b"100",
        stderr=subprocess.PIPE,
        start_new_session=True,
        timeout=PATIENCE,
        preexec_fn=lambda: os.close(1),
    )
    assert result.stderr == b"totalverdict: cannot write standard output: Bad file descriptor\n"
    assert result.returncode == 1


@pytest.mark.parametrize(
    "stdin, message",
    [
        ("directory", b"gridecho: cannot read the column count: Is a directory\n"),
        ("closed", b"gridecho: cannot read the column count: Bad file descriptor\n"),
    ],
)
def test_input_that_cannot_be_read_is_an_error(stdin, message):
    kwargs = {"preexec_fn": lambda: os.close(0)} if stdin == "closed" else {"stdin": os.open("/", os.O_RDONLY)}
    result = subprocess.run(
        [program("gridecho")], capture_output=True, start_new_session=True, timeout=PATIENCE, **kwargs
    )
    assert result.stderr == message
    assert result.stdout == ECHO_ASKED
    assert result.returncode == 1
