"""The cases that more than one test runs: each dialogue typed right and
each refusal, as bytes on standard input and what must follow. The Linux
and the Windows tests both read them from here."""

import random

TALLY_HEAD = b"Enter the order of matrix *\n\nEnter the elements of matrix \n\nElements of matrix are \n"
ECHO_HEAD = b"Enter the no. of column\nEnter the no. of rows\nEnter the elements of Matrix\nThe Entered matrix is:-\n\n"
VERDICT_HEAD = b"enter total \n"

INT_MAX = 2**31 - 1
INT_MIN = -(2**31)


def tally_listing(rows, columns):
    """What tallygrid writes after its headings for a matrix given as lists."""
    out = "".join("\n" + "".join(f"{v} " for v in row) for row in rows)
    out += "".join(f"\nsum of {r}  row = {sum(row)}" for r, row in enumerate(rows, 1))
    out += "".join(f"\nsum of {c}  columb = {sum(row[c - 1] for row in rows)}" for c in range(1, columns + 1))
    return TALLY_HEAD + out.encode()


def echo_listing(lines):
    return ECHO_HEAD + "".join("".join(f"{v}\t" for v in line) + "\n" for line in lines).encode()


def numbers(*values):
    return " ".join(map(str, values)).encode()


def full_matrix(size, seed):
    rng = random.Random(seed)
    return [[rng.choice([INT_MIN, INT_MAX, rng.randint(INT_MIN, INT_MAX)]) for _ in range(size)] for _ in range(size)]


BIG_TALLY = full_matrix(49, 1)
BIG_ECHO = full_matrix(100, 2)
ALL_MAX = [[INT_MAX] * 49 for _ in range(49)]

DIALOGUES = {
    "tallygrid 2 x 3": (
        "tallygrid",
        b"2 3\n1 2 3\n4 5 6\n",
        TALLY_HEAD + b"\n1 2 3 \n4 5 6 "
        b"\nsum of 1  row = 6\nsum of 2  row = 15"
        b"\nsum of 1  columb = 5\nsum of 2  columb = 7\nsum of 3  columb = 9",
    ),
    "tallygrid 3 x 2": (
        "tallygrid",
        b"3 2 1 2 3 4 5 6",
        TALLY_HEAD + b"\n1 2 \n3 4 \n5 6 "
        b"\nsum of 1  row = 3\nsum of 2  row = 7\nsum of 3  row = 11"
        b"\nsum of 1  columb = 9\nsum of 2  columb = 12",
    ),
    "tallygrid 1 x 1 negative": (
        "tallygrid",
        b"1\n1\n-7\n",
        TALLY_HEAD + b"\n-7 \nsum of 1  row = -7\nsum of 1  columb = -7",
    ),
    "tallygrid no rows": ("tallygrid", b"0 2", TALLY_HEAD + b"\nsum of 1  columb = 0\nsum of 2  columb = 0"),
    "tallygrid no columns": ("tallygrid", b"2 0", TALLY_HEAD + b"\n\n\nsum of 1  row = 0\nsum of 2  row = 0"),
    "tallygrid negative counts": ("tallygrid", b"-5 -2147483648", TALLY_HEAD),
    # Any white space separates, leading zeros and signs are read as C reads them.
    "tallygrid white space and signs": (
        "tallygrid",
        b"\t 2\r\n\v\f2 +007\n\n-0 \t 0010\r\n-2147483648",
        tally_listing([[7, 0], [10, INT_MIN]], 2),
    ),
    # Sums pass the 32-bit range and are written exactly.
    "tallygrid sums beyond 32 bits": (
        "tallygrid",
        numbers(2, 2, INT_MAX, INT_MAX, INT_MIN, INT_MIN),
        tally_listing([[INT_MAX, INT_MAX], [INT_MIN, INT_MIN]], 2),
    ),
    "tallygrid 49 x 49 at the limits": ("tallygrid", numbers(49, 49, *sum(BIG_TALLY, [])), tally_listing(BIG_TALLY, 49)),
    "tallygrid 49 x 49 all largest": ("tallygrid", numbers(49, 49, *sum(ALL_MAX, [])), tally_listing(ALL_MAX, 49)),
    # The program reads only what it needs: anything after the last cell is left alone.
    "tallygrid extra input ignored": ("tallygrid", b"1 1 5 6 junk", tally_listing([[5]], 1)),
    "gridecho 2 lines of 3": ("gridecho", b"2\n3\n1 2 3\n4 5 6\n", ECHO_HEAD + b"1\t2\t3\t\n4\t5\t6\t\n"),
    "gridecho typed all on one line": ("gridecho", b"2 3 1 2 3 4 5 6", ECHO_HEAD + b"1\t2\t3\t\n4\t5\t6\t\n"),
    "gridecho typed one per line": ("gridecho", b"2\n3\n1\n2\n3\n4\n5\n6\n", ECHO_HEAD + b"1\t2\t3\t\n4\t5\t6\t\n"),
    "gridecho no lines": ("gridecho", b"0 5", ECHO_HEAD),
    "gridecho empty lines": ("gridecho", b"3 0", ECHO_HEAD + b"\n\n\n"),
    "gridecho negative counts": ("gridecho", b"-1 -1", ECHO_HEAD),
    "gridecho 1 x 1 negative": ("gridecho", b"1 1 -2147483648", ECHO_HEAD + b"-2147483648\t\n"),
    "gridecho 100 x 100": ("gridecho", numbers(100, 100, *sum(BIG_ECHO, [])), echo_listing(BIG_ECHO)),
}

for total, verdict in [(0, b"Fail"), (100, b"Excellent"), (1, b""), (99, b""), (101, b""), (-100, b""), (INT_MIN, b"")]:
    DIALOGUES[f"totalverdict {total}"] = ("totalverdict", str(total).encode(), VERDICT_HEAD + verdict)
for typed, verdict in [
    (b"+100", b"Excellent"),
    (b"\n\n   \t100\n", b"Excellent"),
    (b"100abc", b"Excellent"),
    (b"0x1f", b"Fail"),
    (b"-0", b"Fail"),
    (b"000100", b"Excellent"),
    # Nothing after the number is ever looked at, however malformed.
    (b"100 abc \xff\x00", b"Excellent"),
]:
    DIALOGUES[f"totalverdict {typed!r}"] = ("totalverdict", typed, VERDICT_HEAD + verdict)


TALLY_ASKED = b"Enter the order of matrix "
TALLY_CELLS = b"Enter the order of matrix *\n\nEnter the elements of matrix \n"
ECHO_ASKED = b"Enter the no. of column\n"
ECHO_CELLS = b"Enter the no. of column\nEnter the no. of rows\nEnter the elements of Matrix\n"
VERDICT_ASKED = b"enter total \n"

REFUSALS = {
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
