"""The cases that more than one test runs: each dialogue typed right and
each refusal, as bytes on standard input and what must follow. The Linux
and the Windows tests both read them from here."""

import random
import signal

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
ALL_MIN = [[INT_MIN] * 49 for _ in range(49)]
# Output is written in blocks of 8192 bytes. After the heading's 25 bytes,
# line 7, value 81 of this block starts at byte 8183 and would end past the
# block; the value before it starts 21 bytes short of the end.
ECHO_ALL_MIN = [[-21] + [INT_MIN] * 99] + [[INT_MIN] * 100 for _ in range(99)]


# Output is written in blocks of 8192 bytes, and a number only where 20 of
# them are left. In this matrix a row sum of 13 characters finds exactly 20
# left, and the "\nsum of " after it fills the block in its middle.
TALLY_FULL_BLOCK = [[INT_MIN] * 47 for _ in range(14)]
TALLY_FULL_BLOCK[0][0] = 7
TALLY_FULL_BLOCK[-1][-1] = -1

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
    # Sums of 13 characters: -105226698752.
    "tallygrid 49 x 49 all smallest": ("tallygrid", numbers(49, 49, *sum(ALL_MIN, [])), tally_listing(ALL_MIN, 49)),
    # The program reads only what it needs: anything after the last cell is left alone.
    "tallygrid text filling a write block": (
        "tallygrid",
        numbers(14, 47, *sum(TALLY_FULL_BLOCK, [])),
        tally_listing(TALLY_FULL_BLOCK, 47),
    ),
    "tallygrid extra input ignored": ("tallygrid", b"1 1 5 6 junk", tally_listing([[5]], 1)),
    "gridecho 2 lines of 3": ("gridecho", b"2\n3\n1 2 3\n4 5 6\n", ECHO_HEAD + b"1\t2\t3\t\n4\t5\t6\t\n"),
    "gridecho typed all on one line": ("gridecho", b"2 3 1 2 3 4 5 6", ECHO_HEAD + b"1\t2\t3\t\n4\t5\t6\t\n"),
    "gridecho typed one per line": ("gridecho", b"2\n3\n1\n2\n3\n4\n5\n6\n", ECHO_HEAD + b"1\t2\t3\t\n4\t5\t6\t\n"),
    "gridecho no lines": ("gridecho", b"0 5", ECHO_HEAD),
    "gridecho empty lines": ("gridecho", b"3 0", ECHO_HEAD + b"\n\n\n"),
    "gridecho negative counts": ("gridecho", b"-1 -1", ECHO_HEAD),
    "gridecho 1 x 1 negative": ("gridecho", b"1 1 -2147483648", ECHO_HEAD + b"-2147483648\t\n"),
    "gridecho 100 x 100": ("gridecho", numbers(100, 100, *sum(BIG_ECHO, [])), echo_listing(BIG_ECHO)),
    "gridecho a number meeting the end of a write block": ("gridecho", numbers(100, 100, *sum(ECHO_ALL_MIN, [])), echo_listing(ECHO_ALL_MIN)),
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
    "gridecho cell": ("gridecho", b"2 2 1 2 3 x", ECHO_CELLS, 'gridecho: expected an integer for column 2, row 2, found "x"'),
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
        'gridecho: expected an integer from -2147483648 to 2147483647 for column 1, row 1, found "-2147483649"',
    ),
    # A count past 32 bits names its limit all the same, by as many digits
    # as a quote shows.
    "a count of many digits": (
        "tallygrid",
        b"1" * 100 + b" 1",
        TALLY_ASKED,
        "tallygrid: the row count " + "1" * 24 + "... is larger than 49, the most this program holds",
    ),
    "a count past 32 bits with a sign and leading zeros": (
        "gridecho",
        b"5 +0099999999999",
        ECHO_ASKED + b"Enter the no. of rows\n",
        "gridecho: the row count 99999999999 is larger than 100, the most this program holds",
    ),
    # From a pipe a number ends at its last digit: the letters after it are
    # the next word, and no part of the count.
    "a count past 32 bits glued to letters": (
        "tallygrid",
        b"99999999999x 2",
        TALLY_ASKED,
        "tallygrid: the row count 99999999999 is larger than 49, the most this program holds",
    ),
    "a negative count past 32 bits": (
        "gridecho",
        b"-99999999999",
        ECHO_ASKED,
        'gridecho: expected an integer from -2147483648 to 2147483647 for the column count, found "-99999999999"',
    ),
    "many digits": (
        "totalverdict",
        b"1" * 100,
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "' + "1" * 24 + '..."',
    ),
    # 2^64 + 100: a reader that let the digits wrap would find 100 here.
    "a number that would wrap 64 bits to 100": (
        "totalverdict",
        b"18446744073709551716",
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "18446744073709551716"',
    ),
    # A refusal shows 24 bytes of what it found, then "..." for the rest.
    "a number of the length shown": (
        "totalverdict",
        b"9" * 24,
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "' + "9" * 24 + '"',
    ),
    "a number one byte longer than shown": (
        "totalverdict",
        b"9" * 25,
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "' + "9" * 24 + '..."',
    ),
    # One digit past the range, ending in 0: not taken as a tenth of itself.
    "one digit past the largest": (
        "totalverdict",
        b"21474836470",
        VERDICT_ASKED,
        'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "21474836470"',
    ),
    "one digit past the smallest": (
        "gridecho",
        b"1 1 -21474836480",
        ECHO_CELLS,
        'gridecho: expected an integer from -2147483648 to 2147483647 for column 1, row 1, found "-21474836480"',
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
# On Windows, where standard input is in text mode, Ctrl+Z ends typed input
# as on the console.
WINDOWS_REFUSALS = {
    "Ctrl+Z ends the input": (
        "tallygrid",
        b"2 2 1 2\r\n3\x1a 4",
        TALLY_CELLS,
        "tallygrid: expected an integer for row 2, column 2, found the end of input",
    ),
}


# Keys at the closing pause on a terminal, as the bytes the terminal sends,
# and the exit status they give: the key's value, of which the system keeps
# the low 8 bits.
KEYS = {
    "letter": (b"x", 120),
    "Enter": (b"\r", 13),
    "Ctrl+D": (b"\x04", 4),
    "Ctrl+S": (b"\x13", 19),
    "Ctrl+V": (b"\x16", 22),
    "Escape": (b"\x1b", 27),
    "Up": (b"\x1b[A", 224),
    "Ctrl+Right": (b"\x1b[1;5C", 224),
    "F1": (b"\x1bOP", 224),
    "Ctrl+F1": (b"\x1bO5P", 224),
    "F5": (b"\x1b[15~", 224),
    "Ctrl+Shift+F5": (b"\x1b[15;6~", 224),
    "Linux console F1": (b"\x1b[[A", 224),
    "Alt+x": (b"\x1bx", 224),
    "Alt+Up": (b"\x1b\x1b[A", 224),
    "Alt+e acute": (b"\x1b" + "é".encode(), 224),
    "pound sign": ("£".encode(), 0xA3),
    "e acute": ("é".encode(), 233),
    "Cyrillic zhe": ("ж".encode(), 0x436 & 0xFF),
    "Devanagari ttha": ("ठ".encode(), 0x920 & 0xFF),
    "euro sign": ("€".encode(), 0x20AC & 0xFF),
    "slightly smiling face": ("🙂".encode(), 0x1F642 & 0xFF),
    # A lead byte that the next byte does not continue is a Latin-1
    # character; the byte after it belongs to the same key.
    "broken UTF-8": (b"\xc3A", 0xC3),
    "Latin-1 e acute": (b"\xe9", 233),
    # U+10FFFF, the last character there is, and one past it: the lead.
    "the last character": (b"\xf4\x8f\xbf\xbf", 0x10FFFF & 0xFF),
    "past the last character": (b"\xf4\x90\x80\x80", 0xF4),
    # A longer form than the character needs (0x80 in three bytes) is no
    # character: the lead.
    "an overlong form": (b"\xe0\x82\x80", 0xE0),
    # A sequence ends at its final byte however many parameters come first.
    "forty parameter bytes": (b"\x1b[" + b"1" * 40 + b"A", 224),
}



# At the pause, a key and its line end in one piece, as a front end that
# sends a line at a time (an editor's shell buffer) sends it: the key's
# value; more than one key with a line end is a paste (None), dropped, and
# a key pressed once it is over answers.
KEYS_WITH_A_LINE_END = {
    "q and a line feed": (b"q\n", ord("q")),
    "q and a carriage return": (b"q\r", ord("q")),
    # Its code's low 8 bits are a carriage return's: the key is no line end.
    "c caron and a line feed": ("č\n".encode(), 0x10D & 0xFF),
    "two keys and a line feed": (b"qq\n", None),
    "Enter and a line feed": (b"\r\n", None),
}


def random_burst(rng, longest_run=3):
    """Bytes as keys, pastes and broken sequences send them: Escape and Alt,
    the parts of ESC [ and ESC O sequences, with up to `longest_run`
    parameter and intermediate bytes, UTF-8 leads (and bytes that lead
    nothing) with continuations or without, and plain keys after them. No
    signal keys: they would not reach the pause."""
    parameters, intermediates, finals = b"0123456789;:<=>?", b" !\"#$%&'()*+,-./", b"@ABCDPq~`"
    leads, continuations = bytes(range(0xC2, 0xF5)), bytes(range(0x80, 0xC0))
    anything = parameters + intermediates + finals + leads + continuations + b"\x1b[O\xc0\xc1\xf5\xfe\xffaz\r\t\x7f\x00"

    def some(pool, most):
        return bytes(rng.choice(pool) for _ in range(rng.randint(0, most)))

    introducer = rng.choice([b"", b"[", b"O", b"[[", bytes([rng.choice(leads)])])
    if introducer[:1] in (b"[", b"O"):
        body = some(parameters + intermediates, longest_run) + some(finals, 1)
    else:
        body = some(continuations, 3)
    burst = b"\x1b" * rng.randint(0, 2) + introducer + body + some(anything, 3)
    return burst or b"a"


# Keys whose bytes come apart, as over a slow link: the pieces, the pause
# between them in seconds, the exit status and what is left for the shell.
# The rest of a key must come within 100 ms of the byte before it.
# Keys pressed alone at the pause, which act at once: the bytes, the most
# seconds they may take, and the program's end (its status, or the signal
# that ended it). Escape waits 100 ms for the rest of a sequence, and a
# signal key a burst for a paste's rest: a person must notice neither.
LONE_KEYS = {
    "Escape": (b"\x1b", 1, (27, None)),
    "Ctrl+C": (b"\x03", 0.3, (None, signal.SIGINT)),
}

KEYS_IN_PIECES = {
    "arrow over a slow link": ([b"\x1b", b"[", b"1", b";", b"5", b"A"], 0.01, 224, b""),
    "Escape, then [A too late": ([b"\x1b", b"[A"], 0.3, 27, b"[A"),
}

# Sessions typed at a terminal with mistakes in them: turns of typing, each
# with what the screen must show after it (None for the last, which ends the
# dialogue), and the input that gives the same dialogue typed right (or, for
# a session that cannot go on, the input that is refused the same way). The
# line a mistake stands on goes whole, and the question asks for it from its
# first number: a person types the line again. The question says what went
# besides the mistake only when something other than white space did.
MISTAKES = {
    "a word among the cells": (
        "tallygrid",
        [
            (b"2 3\r1 x 3\r", 'tallygrid: expected an integer for row 1, column 2, found "x"\r\ntallygrid: the whole line was dropped; go on from row 1, column 1: '),
            (b"1 2 3\r4 5 6\r", None),
        ],
        b"2 3 1 2 3 4 5 6",
    ),
    "a count past the limit": (
        "gridecho",
        [
            (b"101\r", "gridecho: the column count 101 is larger than 100, the most this program holds\r\ngridecho: go on from the column count: "),
            (b"2\r3\r1 2 3\r4 5 6\r", None),
        ],
        b"2 3 1 2 3 4 5 6",
    ),
    "a number past 32 bits": (
        "totalverdict",
        [
            (
                b"99999999999\r",
                'totalverdict: expected an integer from -2147483648 to 2147483647 for the total, found "99999999999"\r\n'
                "totalverdict: go on from the total: ",
            ),
            (b"100\r", None),
        ],
        b"100",
    ),
    # A word longer than the message quotes is one mistake, not a mistake
    # and something dropped after it.
    "a word longer than its quote": (
        "totalverdict",
        [
            (b"x" * 30 + b"\r", 'totalverdict: expected an integer for the total, found "' + "x" * 24 + '..."\r\ntotalverdict: go on from the total: '),
            (b"0\r", None),
        ],
        b"0",
    ),
    "two mistakes in a row": (
        "tallygrid",
        [
            (b"1 1\rq \r", 'tallygrid: expected an integer for row 1, column 1, found "q"\r\ntallygrid: go on from row 1, column 1: '),
            (b"-\t\r", 'tallygrid: expected an integer for row 1, column 1, found "-"\r\ntallygrid: go on from row 1, column 1: '),
            (b"-7\r", None),
        ],
        b"1 1 -7",
    ),
    # The lines pasted after the mistake are dropped, not read into the
    # numbers that follow it.
    "a mistake with lines pasted after it": (
        "tallygrid",
        [
            (
                b"2 2\r1 x\r3 4\r5 6\r",
                'tallygrid: expected an integer for row 1, column 2, found "x"\r\n'
                "tallygrid: the whole line and more were dropped; go on from row 1, column 1: ",
            ),
            (b"1 2\r3 4\r", None),
        ],
        b"2 2 1 2 3 4",
    ),
    # Past 32 bits, a count still names its limit.
    "a count past 32 bits": (
        "tallygrid",
        [
            (
                b"99999999999 2\r",
                "tallygrid: the row count 99999999999 is larger than 49, the most this program holds\r\n"
                "tallygrid: the whole line was dropped; go on from the row count: ",
            ),
            (b"1 1 5\r", None),
        ],
        b"1 1 5",
    ),
    # A Ctrl+D typed before the question goes with the rest of the typing:
    # only one typed once it is asked ends the input.
    "Ctrl+D while dropping": (
        "totalverdict",
        [
            (
                b"x\r\x04",
                'totalverdict: expected an integer for the total, found "x"\r\n'
                "totalverdict: what followed was dropped; go on from the total: ",
            ),
            (b"100\r", None),
        ],
        b"100",
    ),
    "end of input after a mistake": (
        "totalverdict",
        [
            (b"x\r", 'totalverdict: expected an integer for the total, found "x"\r\ntotalverdict: go on from the total: '),
            # The refusal starts a line of its own after the open question.
            (b"\x04", "\r\ntotalverdict: expected an integer for the total, found the end of input\r\n"),
        ],
        b"",
    ),
}

# Where mistakes are asked again, a word that starts as a number and runs on
# into anything but white space is one mistake, for the number where it
# starts: a typo inside a number, whose first digits would otherwise be
# taken without a word. Turns and input as for MISTAKES. From a file or a
# pipe the number ends at its last digit and the rest is the next word, as
# tests/model.py states.
GLUED = {
    "a letter inside a cell": (
        "tallygrid",
        [
            (
                b"2 2\r1 -38x5944897\r3 4\r",
                'tallygrid: expected an integer for row 1, column 2, found "-38x5944897"\r\n'
                "tallygrid: the whole line and more were dropped; go on from row 1, column 1: ",
            ),
            (b"1 -385944897\r3 4\r", None),
        ],
        b"2 2 1 -385944897 3 4",
    ),
    "a sign inside a cell": (
        "gridecho",
        [
            (b"1\r2\r12-3\r", 'gridecho: expected an integer for column 1, row 1, found "12-3"\r\ngridecho: go on from column 1, row 1: '),
            (b"12 -3\r", None),
        ],
        b"1 2 12 -3",
    ),
    "the letter O in a count": (
        "tallygrid",
        [
            (
                b"4O 40\r",
                'tallygrid: expected an integer for the row count, found "4O"\r\n'
                "tallygrid: the whole line was dropped; go on from the row count: ",
            ),
            (b"1 1 5\r", None),
        ],
        b"1 1 5",
    ),
    "a letter inside the last cell": (
        "tallygrid",
        [
            (b"1 1\r5x7\r", 'tallygrid: expected an integer for row 1, column 1, found "5x7"\r\ntallygrid: go on from row 1, column 1: '),
            (b"57\r", None),
        ],
        b"1 1 57",
    ),
    "the letter O in the total": (
        "totalverdict",
        [
            (b"1O0\r", 'totalverdict: expected an integer for the total, found "1O0"\r\ntotalverdict: go on from the total: '),
            (b"100\r", None),
        ],
        b"100",
    ),
    "digits then letters": (
        "totalverdict",
        [
            (b"100abc\r", 'totalverdict: expected an integer for the total, found "100abc"\r\ntotalverdict: go on from the total: '),
            (b"0\r", None),
        ],
        b"0",
    ),
}

# Ctrl+D in mid-line hands the program what is typed so far, and the word
# goes on; at a line's start, or right after another, it ends the input.
# Turns and input as for MISTAKES; at a terminal only.
CTRL_D = {
    "in mid-line, inside a number": ("tallygrid", [(b"1 2\r10\x040 7\r", None)], b"1 2 100 7"),
    "twice, after a number": ("totalverdict", [(b"100\x04\x04", None)], b"100"),
    "at a line's start": (
        "tallygrid",
        [(b"1 2\r5\r\x04", "tallygrid: expected an integer for row 1, column 2, found the end of input\r\n")],
        b"1 2 5",
    ),
    # Nobody is left to answer the question.
    "twice, after a mistyped word": (
        "totalverdict",
        [(b"x\x04\x04", 'totalverdict: expected an integer for the total, found "x"\r\n')],
        b"x",
    ),
}


def ten_digit_lines(count, length):
    return [[1_000_000_000 + 1000 * i + j for j in range(1, length + 1)] for i in range(1, count + 1)]


def typed_lines(lines):
    return b"".join(numbers(*line) + b"\r" for line in lines)


# Typed or pasted while the shell's line editor still had the terminal out
# of line mode, then typed once the program runs. Once the mode is back,
# what came before is handed over in one block, as much of it as the
# terminal keeps, which stops inside a number here, with no Ctrl+D.
TYPED_BEFORE_LINE_MODE = {
    "a number typed on once the mode is back": (b"1 2\r12", b"34 5\r"),
    "a first line with no line end yet": (b"1 1 12", b"34\r"),
    "a whole matrix, more than the terminal keeps": (b"49 49\r" + typed_lines(ten_digit_lines(49, 49)), b""),
}


# tallygrid stopped by Ctrl+Z as it asks for its cells, then brought back
# by `fg` typed with more, which bash's line editor holds and hands over
# once it gives the line mode back, in a block that stops inside a number:
# the counts, what is typed with `fg` and after it, and the listing.
TYPED_WITH_FG = {
    "a line end within": (b"2 2\r", b"1 2\r34", b"56 7\r", b"1 2 \r\n3456 7 "),
    "a number alone": (b"1 1\r", b"34", b"56\r", b"3456 "),
}


# Under bash with bracketed paste off, a command pasted with the start of
# its input, then what is typed once the program runs. What followed the
# command's line end reaches the program in one block once bash gives the
# terminal back, as much of it as the terminal holds, which stops inside a
# number here.
PASTED_WITH_THE_COMMAND = {
    "a last line with no Enter": (b"1 1 12", b"34\r"),
    "one line longer than the terminal holds": (
        b"20 20 " + b" ".join(b"%d" % n for line in ten_digit_lines(20, 20) for n in line) + b"\r",
        b"",
    ),
}

# Lines as long as the terminal keeps of one (4095 bytes), or about it,
# typed at tallygrid after its counts: the counts, the line, what is said of
# it (None for nothing), what is typed after the question, and the input of
# the dialogue typed right.
def cut_at(subject):
    """The message and the question, which the echo of the rest of a long
    line may come between."""
    return (
        f"tallygrid: the line reached the most the terminal keeps of one (4095 bytes) and may have been cut at {subject}\r\n",
        f"tallygrid: what followed was dropped; go on from {subject}: ",
    )


def cut_inside_a_matrix(blanks, row, column):
    """A whole 49 x 49 matrix of ten-digit numbers on one line after some
    blanks: each number and the blank after it take 11 bytes, so the cut
    falls as `blanks` says, at row `row`, column `column`."""
    lines = ten_digit_lines(49, 49)
    line = b" " * blanks + numbers(*sum(lines, []))
    rest = typed_lines([lines[row - 1][column - 1 :]] + lines[row:])
    return (b"49 49\r", line, cut_at(f"row {row}, column {column}"), rest, numbers(49, 49) + b" " + line)


LINES_AT_THE_LIMIT = {
    "a byte short of the limit": (b"1 2\r", b"5" + b" " * 4092 + b"6", None, b"", b"1 2 5 6"),
    # The terminal hands it over just as it does a longer line that it cut.
    "at the limit": (b"1 2\r", b"5" + b" " * 4093 + b"6", cut_at("row 1, column 2"), b"6\r", b"1 2 5 6"),
    # The mistake is named, not the cut after it.
    "a mistake before the cut": (
        b"1 2\r",
        b"5 x" + b" 5" * 2100,
        (
            'tallygrid: expected an integer for row 1, column 2, found "x"\r\n',
            "tallygrid: what followed was dropped; go on from row 1, column 2: ",
        ),
        b"6\r",
        b"1 2 5 6",
    ),
    # Inside number 373, row 8, column 30: not taken, typing goes on from it.
    "cut inside a number": cut_inside_a_matrix(0, 8, 30),
    # Right after the blank that ends number 372: the number at the cut is
    # the next, lost whole.
    "cut after a blank": cut_inside_a_matrix(3, 8, 30),
    # Right after number 372's last digit: it may have gone on, so it is not
    # taken.
    "cut after a digit": cut_inside_a_matrix(4, 8, 29),
}

# Typing after a mistake, in pieces a while apart: however it ends, the
# question comes a second after its last byte.
TYPING_AFTER_A_MISTAKE = {
    "ending with Enter": [b"5", b" 6", b"\r"],
    "with no Enter": [b"5", b" 6"],
}


def in_pieces(data, size):
    return [data[k : k + size] for k in range(0, len(data), size)]


def pasted_with_a_mistake(name, counts, lines, row, column, piece, gap, subject, typo=lambda value: "x"):
    """A paste of `lines` a row to a line, with `typo(value)` for the value
    at `row`, `column` (from 1), as a terminal passes it on: in pieces of
    `piece` bytes, `gap` seconds apart. After the question, the rest is
    pasted again from the start of the typo's line."""
    wrong = [list(line) for line in lines]
    wrong[row - 1][column - 1] = typo(lines[row - 1][column - 1])
    rest = lines[row - 1 :]
    inner = "column" if subject == "row" else "row"
    went = "the whole line and more were" if row < len(lines) else "the whole line was"
    question = f"{name}: {went} dropped; go on from {subject} {row}, {inner} 1: "
    return (
        name,
        [counts] + in_pieces(typed_lines(wrong), piece),
        gap,
        question,
        typed_lines(rest),
        numbers(*map(int, counts.split()), *sum(lines, [])),
    )


def letter_inside(value):
    """A number with a letter typed inside it: -385944897 as -38x5944897."""
    return f"{value}"[:3] + "x" + f"{value}"[3:]


# The longest gap between the pieces of a paste that is still taken for
# one paste: how long the terminal must be quiet after a mistake before the
# question comes, and how long after a paste's piece the pause drops what
# comes.
QUIET_TIME = 1.0
# The longest a signal key inside a paste waits for the paste's end, from
# the key: a key held down behind it would hold it off for good.
SIGNAL_KEY_MOST = 5.0


# Pastes with a mistake in them, reaching the terminal in pieces with gaps
# as a terminal emulator, tmux or a remote link passes them on: the pieces
# (the counts typed first), the gap between them in seconds, the question
# asked, what is typed after it, and the input of the dialogue typed right.
PASTES = {
    "gridecho 30 lines of 49 in 4 KB pieces": pasted_with_a_mistake(
        "gridecho", b"30\r49\r", ten_digit_lines(30, 49), 1, 3, 4096, 0.03, "column"
    ),
    "tallygrid 49 x 49 in 4 KB pieces": pasted_with_a_mistake(
        "tallygrid", b"49 49\r", ten_digit_lines(49, 49), 2, 3, 4096, 0.03, "row"
    ),
    # As fast as the terminal takes it: pieces still arrive as the mistake
    # is found, its row echoed only in part.
    "tallygrid 49 x 49 in one go": pasted_with_a_mistake(
        "tallygrid", b"49 49\r", full_matrix(49, 5), 10, 5, 1 << 20, 0.0, "row", letter_inside
    ),
    "gridecho 10 lines of 20 in 512-byte pieces": pasted_with_a_mistake(
        "gridecho", b"10\r20\r", ten_digit_lines(10, 20), 1, 3, 512, 0.03, "column"
    ),
    # Longer than a read takes: on Windows the rest waits in the console's
    # own line buffer.
    "a line longer than a read": (
        "totalverdict",
        in_pieces(b"x" + b" 1" * 3000 + b"\r", 512),
        0.01,
        "totalverdict: what followed was dropped; go on from the total: ",
        b"100\r",
        b"100",
    ),
    # Each line takes longer to arrive than a whole one would need at the
    # pace of the rest, a few bytes at a time, as over a slow link: it is
    # still dropped as it comes.
    "gridecho 2 lines of 20 arriving slowly": pasted_with_a_mistake(
        "gridecho", b"2\r20\r", ten_digit_lines(2, 20), 1, 3, 20, 0.06, "column"
    ),
    "two pieces": (
        "tallygrid",
        [b"2 2\r1 x\r3 4\r", b"5 6\r7 8\r"],
        0.05,
        "tallygrid: the whole line and more were dropped; go on from row 1, column 1: ",
        b"1 2\r3 4\r",
        b"2 2 1 2 3 4",
    ),
    # A typo inside a number: the number where it starts is asked again,
    # and the paste from there gives the matrix typed right.
    "tallygrid 49 x 49 with a letter inside a number": pasted_with_a_mistake(
        "tallygrid", b"49 49\r", full_matrix(49, 3), 10, 3, 4096, 0.03, "row", letter_inside
    ),
    # Over a slow remote link: pieces far apart, as long as the quiet time
    # allows.
    "tallygrid 49 x 49 in 2 KB pieces 400 ms apart": pasted_with_a_mistake(
        "tallygrid", b"49 49\r", full_matrix(49, 4), 10, 3, 2048, 0.4, "row", letter_inside
    ),
    "gridecho 10 lines of 20 in 512-byte pieces 900 ms apart": pasted_with_a_mistake(
        "gridecho", b"10\r20\r", ten_digit_lines(10, 20), 1, 3, 512, 0.9, "column"
    ),
}

# A message at a terminal starts a line of its own, wherever the cursor was:
# a shell command, turns of typing, each once its prompt is shown, and the
# screen that must follow. Its cases are alike in shape, as the rows of a
# table are, each written out whole so that it reads as the screen it is.
MESSAGE_LINES = {
    "after a prompt with no line end": (
        "tallygrid",
        [("of matrix ", b"\x04")],
        "Enter the order of matrix \r\ntallygrid: expected an integer for the row count, found the end of input\r\n",
    ),
    "after a prompt with its line end": (
        "gridecho",
        [("of column\r\n", b"\x04")],
        "Enter the no. of column\r\ngridecho: expected an integer for the column count, found the end of input\r\n",
    ),
    "after typing ended by Ctrl+D": (
        "tallygrid",
        [("of matrix ", b"2 2\r"), ("of matrix \r\n", b"1 2\x04"), ("1 2", b"\x04")],
        "1 2\r\ntallygrid: expected an integer for row 2, column 1, found the end of input\r\n",
    ),
    "after a line typed in full": (
        "tallygrid",
        [("of matrix ", b"2 2\r"), ("of matrix \r\n", b"1 2\r"), ("1 2\r\n", b"\x04")],
        "1 2\r\ntallygrid: expected an integer for row 2, column 1, found the end of input\r\n",
    ),
    "after a word ended by Ctrl+D twice": (
        "tallygrid",
        [("of matrix ", b"x\x04\x04")],
        'of matrix x\r\ntallygrid: expected an integer for the row count, found "x"\r\n',
    ),
    # What the program wrote before the mistake (the "*" after the row count)
    # shows before it.
    "after output that followed the last number": (
        "tallygrid",
        [("of matrix ", b"2 x\r"), ("the column count: ", b"\x04")],
        'of matrix 2 x\r\n*\r\ntallygrid: expected an integer for the column count, found "x"\r\n',
    ),
    # The mistake is said at once; the paste's second piece comes after it,
    # unechoed, and the question follows the mistake.
    "after a paste arriving in pieces": (
        "tallygrid",
        [("of matrix ", b"2 2\r1 x\r3 4\r"), ('found "x"\r\n', b"5 6\r7 8"), ("column 1: ", b"\x04")],
        '\r\nEnter the elements of matrix \r\ntallygrid: expected an integer for row 1, column 2, found "x"\r\n'
        "tallygrid: the whole line and more were dropped; go on from row 1, column 1: \r\n"
        "tallygrid: expected an integer for row 1, column 1, found the end of input\r\n",
    ),
    # Typed in one go after the prompt: what follows the mistake's line is
    # echoed after all the output and ends in mid-line, and the mistake,
    # said at once, starts a line of its own after it.
    "after typing ahead that ends in mid-line": (
        "tallygrid",
        [("of matrix ", b"1 2\r"), ("of matrix \r\n", b"1 x\r3"), ("column 1: ", b"\x04")],
        'of matrix \r\n1 x\r\n3\r\ntallygrid: expected an integer for row 1, column 2, found "x"\r\n'
        "tallygrid: the whole line and more were dropped; go on from row 1, column 1: \r\n",
    ),
    # Ctrl+D ended typing that was there, echoed, before the program wrote
    # on ("*"): the cursor is at the start of a line after the output, and
    # neither the mistake nor the question has an empty line before it.
    "after typing ended by Ctrl+D before the output": (
        "tallygrid",
        [("of matrix ", b"2 x\r5\x04"), ("the column count: ", b"\x04")],
        'of matrix 2 x\r\n5*\r\ntallygrid: expected an integer for the column count, found "x"\r\n'
        "tallygrid: what followed was dropped; go on from the column count: \r\n"
        "tallygrid: expected an integer for the column count, found the end of input\r\n",
    ),
    # Typed before the prompt showed: the echo is above it, and the cursor
    # after the prompt, also when more typed ahead waits after the mistake.
    "after a prompt, with the answer typed ahead": (
        "echo ready; sleep 1; tallygrid",
        [("ready\r\n", b"x\r"), ("the row count: ", b"\x04")],
        'x\r\nEnter the order of matrix \r\ntallygrid: expected an integer for the row count, found "x"\r\n',
    ),
    "after a prompt, with more typed ahead": (
        "echo ready; sleep 1; tallygrid",
        [("ready\r\n", b"x\r5\r"), ("the row count: ", b"\x04")],
        'x\r\n5\r\nEnter the order of matrix \r\ntallygrid: expected an integer for the row count, found "x"\r\n',
    ),
    # Whole lines typed after the mistake go unechoed: no empty line before
    # the question.
    "after whole lines dropped": (
        "gridecho",
        [("of column\r\n", b"2\r2\r1 x\r"), ('found "x"\r\n', b"4 5 6\r"), ("row 1: ", b"\x04")],
        'Matrix\r\ngridecho: expected an integer for column 1, row 2, found "x"\r\n'
        "gridecho: the whole line and more were dropped; go on from column 1, row 1: \r\n",
    ),
    # Typing, and two Ctrl+D, in the burst after the mistake's line: the
    # mistake starts a line of its own after the echo, and the Ctrl+D go
    # with the rest; only one typed once the question shows ends the input.
    "after typing that waited, with Ctrl+D in it": (
        "tallygrid",
        [("of matrix ", b"1 1\r"), ("of matrix \r\n", b"x\r5\x04\x04"), ("column 1: ", b"\x04")],
        'x\r\n5\r\ntallygrid: expected an integer for row 1, column 1, found "x"\r\n'
        "tallygrid: what followed was dropped; go on from row 1, column 1: \r\n"
        "tallygrid: expected an integer for row 1, column 1, found the end of input\r\n",
    ),
    # The same during the quiet time after the mistake, unechoed.
    "after typing during the quiet time, with Ctrl+D in it": (
        "totalverdict",
        [("enter total \r\n", b"x\r"), ('found "x"\r\n', b"5\x04\x04"), ("the total: ", b"\x04")],
        'found "x"\r\ntotalverdict: what followed was dropped; go on from the total: \r\n'
        "totalverdict: expected an integer for the total, found the end of input\r\nstatus=1\r\n",
    ),
    # With the input from a pipe, no typing moves the cursor off the prompt.
    "after a prompt, with the input from a pipe": (
        "echo x | tallygrid",
        [],
        'Enter the order of matrix \r\ntallygrid: expected an integer for the row count, found "x"\r\n',
    ),
}

# A typo inside a number typed at a terminal is a mistake wherever the
# messages go: where it cannot be asked again it is refused, not read as the
# number its first digits make. From a pipe the number ends at its last
# digit, also with the messages on the terminal. Each case: the program, the
# shell command ({program} the program's command line, "$ERR" a file), the
# typing after each prompt, what the file holds then (None where there is
# none), whether the closing pause waits for the key (k, 107 as a status),
# and how the screen ends.
TYPOS_WHEREVER_MESSAGES_GO = {
    "standard error discarded": (
        "totalverdict",
        "{program} 2>/dev/null",
        [("enter total \r\n", b"1x0\r")],
        None,
        True,
        "enter total \r\n1x0\r\nstatus=1\r\n",
    ),
    "standard error into a file": (
        "totalverdict",
        '{program} 2>"$ERR"',
        [("enter total \r\n", b"1x0\r")],
        'totalverdict: expected an integer for the total, found "1x0"\n',
        True,
        "enter total \r\n1x0\r\nstatus=1\r\n",
    ),
    "a sign inside a cell, standard error into a file": (
        "tallygrid",
        '{program} 2>"$ERR"',
        [("of matrix ", b"2 2\r"), ("of matrix \r\n", b"1 12-3\r")],
        'tallygrid: expected an integer for row 1, column 2, found "12-3"\n',
        True,
        "Enter the elements of matrix \r\n1 12-3\r\nstatus=1\r\n",
    ),
    # Standard input is still the terminal, opened by its name, but in a
    # session of its own the program has no controlling terminal (as under
    # `su -c` or `setsid -w`): it is the terminal a person types at all the
    # same. With the messages there, the mistake is asked again and the
    # program pauses; with them in a file, it is refused, and pauses.
    "no controlling terminal": (
        "totalverdict",
        'setsid -w {program} <"$(tty)"',
        [("enter total \r\n", b"1x0\r"), ("go on from the total: ", b"100\r")],
        None,
        True,
        "go on from the total: 100\r\nExcellent\r\nstatus=107\r\n",
    ),
    "no controlling terminal, standard error into a file": (
        "totalverdict",
        'setsid -w {program} <"$(tty)" 2>"$ERR"',
        [("enter total \r\n", b"1x0\r")],
        'totalverdict: expected an integer for the total, found "1x0"\n',
        True,
        "enter total \r\n1x0\r\nstatus=1\r\n",
    ),
    # DIALOGUES holds the same with no terminal at all; here the messages
    # and the pause are on one.
    "from a pipe, the number ends at its last digit": (
        "totalverdict",
        "printf '100abc\\n' | {program}",
        [],
        None,
        True,
        "enter total \r\nExcellent\r\nstatus=107\r\n",
    ),
}


# The command line. An option is answered on standard output in place of the
# dialogue; anything else is named on standard error, quoted as a refusal
# quotes what it found, and the dialogue runs as without it.
HELP = "help"
VERSION = "version"
ARGUMENTS = {
    "--help": (["--help"], HELP),
    "-h": (["-h"], HELP),
    "--version": (["--version"], VERSION),
    "the first option is the one answered": (["--version", "--help"], VERSION),
    "an option after an argument": (["3", "-h"], HELP),
    # Each argument quoted on its own: two arguments are not one with a space.
    "numbers": (["3", "3"], '"3", "3"'),
    "one argument with a space": (["3 3"], '"3 3"'),
    "an empty argument": ([""], '""'),
    "an option misspelt": (["-help", "--Version"], '"-help", "--Version"'),
    # Where a path can be named so, /? asks for help on Windows only.
    "/? outside Windows": (["/?"], '"/?"'),
    "bytes that could upset the terminal": (["\x1b[2J", 'a"b\\', "é"], r'"\x1b[2J", "a\"b\\", "\xc3\xa9"'),
    "cut short": (["/home/someone/a long folder name/data.txt"], '"/home/someone/a long fol..."'),
    # Files dropped on the icon: as many as the line has room for, however
    # long each may be spelled, and the rest counted.
    "more than the line holds": (
        [f"/home/someone/a long folder name/{k}.txt" for k in range(1, 13)],
        ", ".join(['"/home/someone/a long fol..."'] * 3) + ", and 9 more",
    ),
}
# Where a program's answer to --help must say its manual is.
HELP_ENDS = {
    "posix": "The manual page tells more: man {name} once installed, or before\nthat man ./man/{name}.1 in the build folder.\n",
    "windows": "README.md, beside {name}.exe, tells more.\n",
}


def ignoring(name, quoted):
    """The line on standard error for arguments the program does not read."""
    return f"{name}: takes no arguments; ignoring {quoted} (see {name} --help)\n"


def paste_with_a_command(command, rows=40, columns=49):
    """What a person might paste into tallygrid: the order 2 x 2, then far
    more rows than it asks for, with a shell command among them."""
    lines = [numbers(*row) for row in full_matrix(columns, 3)[:rows]]
    lines.insert(rows // 2, command.encode())
    return b"2 2\r" + b"\r".join(lines) + b"\r"


# The keys that signal the foreground job, and the status a shell gives a
# job they end; Ctrl+Z stops it instead (None).
SIGNAL_KEYS = {
    "Ctrl+C": (b"\x03", 130),
    "Ctrl+\\": (b"\x1c", 131),
    "Ctrl+Z": (b"\x1a", None),
}

# A signal key inside a paste: where the paste begins (at the pause, before
# the key or with the key's own piece, or in the drop after a mistake) and
# how far apart its pieces come, the key ending the first of them; 0 for
# the whole paste in one piece. The rest of the paste holds a command that
# must never reach the shell.
SIGNAL_KEY_IN_A_PASTE = {
    **{
        f"{place}, {label}": (place, gap)
        for place in ("at the pause", "in the drop")
        for label, gap in (
            ("in one piece", 0),
            ("pieces 30 ms apart", 0.03),
            ("pieces 50 ms apart", 0.05),
            ("pieces 150 ms apart", 0.15),
            ("pieces 400 ms apart", 0.4),
            ("pieces 800 ms apart", 0.8),
        )
    },
    # Nothing came before the key's piece: only what comes within a burst
    # behind it tells a paste from a key pressed alone.
    "at the pause, from the key's piece, in one piece": ("at the pause, from the key's piece", 0),
    "at the pause, from the key's piece, pieces 30 ms apart": ("at the pause, from the key's piece", 0.03),
}


# A paste longer than the dialogue reaching the closing pause as a terminal
# passes it on: pieces of this many bytes, this many seconds apart.
PASTES_AT_THE_PAUSE = {
    "4 KB pieces 20 ms apart": (4096, 0.02),
    "4 KB pieces 300 ms apart": (4096, 0.3),
}

# A key that ends the program at its pause, after output that ended without
# a line end, and how the screen reads when the shell has written after it:
# its word, or its prompt, on a line of its own, and no empty line.
SCREEN_AFTER_A_SIGNAL_KEY = {
    "Ctrl+\\": (b"\x1c", [b"sum of 5  columb = 0", b"Quit"]),
    "Ctrl+C": (b"\x03", [b"sum of 5  columb = 0", b"$ "]),
    # Sent by another program, and named by the shell.
    "SIGTERM": (signal.SIGTERM, [b"sum of 5  columb = 0", b"Terminated"]),
    # The shell says nothing after SIGPIPE, and its prompt follows the
    # output as it stands.
    "SIGPIPE": (signal.SIGPIPE, [b"sum of 5  columb = 0$ "]),
}

# A mistake typed on the Windows console, with the output into a file: what
# is typed in one go, the mistake and the question as the screen shows them
# (after the echo of the mistake's line, with no empty line between), what
# is typed after the question, and the input of the dialogue typed right.
# The console echoes a line as a read takes it, and a read takes 4 KB: a
# longer line ends after the mistake is found.
WINDOWS_MISTAKES_AFTER_A_LINE = {
    "after a line of its own": (
        "tallygrid",
        b"2 2\r1 x 3\r",
        'tallygrid: expected an integer for row 1, column 2, found "x"',
        "tallygrid: the whole line was dropped; go on from row 1, column 1:",
        b"1 2\r3 4\r",
        b"2 2 1 2 3 4",
    ),
    "after a line longer than a read": (
        "tallygrid",
        b"2 2\r1 x" + b" 1" * 2516 + b"\r",
        'tallygrid: expected an integer for row 1, column 2, found "x"',
        "tallygrid: the whole line was dropped; go on from row 1, column 1:",
        b"1 2\r3 4\r",
        b"2 2 1 2 3 4",
    ),
}

# A refusal on the Windows console, with standard input from a pipe made by
# cmd: the command and the screen's first lines. The prompt shows, and the
# refusal starts a line of its own after it, with no empty line.
WINDOWS_REFUSALS_AFTER_A_PROMPT = {
    "after a prompt with no line end": (
        "echo x| tallygrid.exe",
        ["Enter the order of matrix", 'tallygrid: expected an integer for the row count, found "x"'],
    ),
    "after a prompt with its line end": (
        "echo x| gridecho.exe",
        ["Enter the no. of column", 'gridecho: expected an integer for the column count, found "x"'],
    ),
}

# A dialogue on the Windows console and what writes next: the answer typed,
# and the screen's last lines once the key has answered the pause and
# "next" is written. The cursor stands after the verdict, and the line is
# ended on the console; after a listing that ended its line, nothing is
# added.
WINDOWS_SCREEN_AFTER_THE_KEY = {
    "after a verdict": ("totalverdict", "total", b"100\r", ["Excellent", "next"]),
    "after a listing, ended": ("gridecho", "of column", b"1 1 5\r", ["5", "next"]),
}
