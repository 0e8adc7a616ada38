"""A model of each dialogue, written from how the programs behave and not
from their code: given the bytes on standard input, what standard output and
standard error must hold and the exit status (with no terminal, so the
closing key is never read and counts as 0)."""

from dataclasses import dataclass

SPACE = b" \t\n\v\f\r"
DIGITS = b"0123456789"
INT_MIN, INT_MAX = -(2**31), 2**31 - 1
SHOWN = 24


@dataclass
class Outcome:
    stdout: bytes
    stderr: bytes
    status: int


class Refused(Exception):
    pass


def shown(word):
    """A word as a refusal quotes it: cut short, and every byte that is not
    printable ASCII spelled out."""
    text = ""
    for byte in word[:SHOWN]:
        if byte in b'"\\':
            text += "\\" + chr(byte)
        elif 0x20 <= byte < 0x7F:
            text += chr(byte)
        else:
            text += f"\\x{byte:02x}"
    return '"' + text + ("..." if len(word) > SHOWN else "") + '"'


class Input:
    def __init__(self, data):
        self.data = data
        self.at = 0

    def number(self, what, most=INT_MAX):
        """The next number. From a file or a pipe it ends at its last digit,
        and the rest of its word is the next word. A count (`most` below
        INT_MAX) too large even for 32 bits names its limit, by its digits."""
        data, at = self.data, self.at
        while at < len(data) and data[at] in SPACE:
            at += 1
        if at == len(data):
            raise Refused(f"expected an integer for {what}, found the end of input")
        word_end = at
        while word_end < len(data) and data[word_end] not in SPACE:
            word_end += 1
        word = data[at:word_end]
        start = at
        if data[at] in b"+-":
            at += 1
        first_digit = at
        while at < len(data) and data[at] in DIGITS:
            at += 1
        if at == first_digit:
            raise Refused(f"expected an integer for {what}, found {shown(word)}")
        value = int(data[start:at])
        if value > INT_MAX and most < INT_MAX:
            raise Refused(f"{what} {too_large(data[start:at])} is larger than {most}, the most this program holds")
        if not INT_MIN <= value <= INT_MAX:
            raise Refused(f"expected an integer from {INT_MIN} to {INT_MAX} for {what}, found {shown(word)}")
        self.at = at
        return value

    def count(self, what, most):
        value = self.number(what, most)
        if value > most:
            raise Refused(f"{what} {value} is larger than {most}, the most this program holds")
        return value


def too_large(number):
    """A number past 32 bits as a refusal names it: its first bytes as
    typed, as far as a quote keeps them, less the sign and leading zeros."""
    kept = number[:SHOWN]
    digits = kept.lstrip(b"+0") or kept
    return digits.decode() + ("..." if len(number) > SHOWN else "")


def tallygrid(out, given):
    out += b"Enter the order of matrix "
    rows = given.count("the row count", 49)
    out += b"*\n"
    columns = given.count("the column count", 49)
    out += b"\nEnter the elements of matrix \n"
    matrix = [[given.number(f"row {r}, column {c}") for c in range(1, columns + 1)] for r in range(1, rows + 1)]
    out += b"\nElements of matrix are \n"
    for row in matrix:
        out += b"\n" + b"".join(b"%d " % v for v in row)
    for r, row in enumerate(matrix, 1):
        out += b"\nsum of %d  row = %d" % (r, sum(row))
    for c in range(columns):
        out += b"\nsum of %d  columb = %d" % (c + 1, sum(row[c] for row in matrix))


# Alike in shape to tallygrid above, as the two dialogues are (two counts,
# then a block of numbers), but each in its own program's words, order and
# layout: kept apart, each reads as the dialogue it states.
def gridecho(out, given):
    out += b"Enter the no. of column\n"
    lines = given.count("the column count", 100)
    out += b"Enter the no. of rows\n"
    values = given.count("the row count", 100)
    out += b"Enter the elements of Matrix\n"
    block = [[given.number(f"column {i}, row {j}") for j in range(1, values + 1)] for i in range(1, lines + 1)]
    out += b"The Entered matrix is:-\n\n"
    for line in block:
        out += b"".join(b"%d\t" % v for v in line) + b"\n"


def totalverdict(out, given):
    out += b"enter total \n"
    total = given.number("the total")
    if total == 0:
        out += b"Fail"
    if total == 100:
        out += b"Excellent"


DIALOGUES = {"tallygrid": tallygrid, "gridecho": gridecho, "totalverdict": totalverdict}


def run(name, stdin):
    out = bytearray()
    try:
        DIALOGUES[name](out, Input(stdin))
    except Refused as refusal:
        return Outcome(bytes(out), f"{name}: {refusal}\n".encode(), 1)
    return Outcome(bytes(out), b"", 0)


ESCAPE = 0x1B
EXTENDED_KEY = 224
# Where no byte came within the wait between a key's bytes (100 ms).
GAP = None


def closing_key(sent):
    """The key the closing pause reads from `sent`: bytes, or a list of byte
    values with GAP where no byte came within the wait. Returns its value and
    what follows it, of the same kind. A key's bytes run on through any
    number of parameter bytes: only a final byte or a gap ends a sequence."""
    rest = iter(sent)
    first = next(rest)
    if first == ESCAPE:
        value = escape_key(rest)
    elif 0xC2 <= first <= 0xF4:
        value = character(first, rest)
    else:
        value = first
    left = list(rest)
    return value, bytes(left) if isinstance(sent, bytes) else left


LINE_ENDS = (b"\n", b"\r")


def pause_answer(burst):
    """What the pause makes of bytes that reach it together: the key's value
    when they are one key's and nothing more, or one key's and its line end
    (a front end that sends a line at a time sends Enter with the key);
    None when they hold more than one key (a paste or a piece of one), which
    it drops as it goes on waiting."""
    value, left = closing_key(burst)
    with_its_line_end = left in LINE_ENDS and bytes([value & 0xFF]) not in LINE_ENDS
    return None if left and not with_its_line_end else value


def escape_key(rest):
    """Escape alone, or a key that sends an escape sequence: Alt with a key,
    ESC [ or ESC O with parameter and intermediate bytes up to one final
    byte, and Alt with a key that itself sends a sequence."""
    after = next(rest, None)
    if after is None:
        return ESCAPE
    if after == ESCAPE:
        after = next(rest, None)
    if after is not None and after in b"[O":
        byte = next(rest, None)
        if after == ord("[") and byte == ord("["):
            byte = next(rest, None)
        while byte is not None and 0x20 <= byte <= 0x3F:
            byte = next(rest, None)
    elif after is not None and 0xC2 <= after <= 0xF4:
        character(after, rest)
    return EXTENDED_KEY


def character(lead, rest):
    """A UTF-8 character's code; the lead byte's own value when the bytes
    after it do not make one, the byte that did not continue it taken too."""
    wanted = 1 if lead < 0xE0 else 2 if lead < 0xF0 else 3
    code = lead & (0x3F >> wanted)
    for _ in range(wanted):
        byte = next(rest, None)
        if byte is None or not 0x80 <= byte <= 0xBF:
            return lead
        code = code << 6 | byte & 0x3F
    shortest = {1: 0x80, 2: 0x800, 3: 0x10000}[wanted]
    if code < shortest or code > 0x10FFFF or 0xD800 <= code <= 0xDFFF:
        return lead
    return code
