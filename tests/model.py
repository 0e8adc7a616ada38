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


# The paste rule, millisecond by millisecond: what the program holding the
# terminal does with what comes, told as timed events. Purpose "key" is the
# closing pause, "drop" the drop after a mistake.
PASTE_GAP = 1000  # a paste is over once the terminal has been quiet this long
SAME_BURST = 100  # what follows a byte this soon came with it
SIGNAL_KEY_MOST = 5000  # a signal key waits for its paste's end this long at most
PASTE_STARTS, PASTE_ENDS = b"\x1b[200~", b"\x1b[201~"
PROBES = (0x00, 0x30, 0x41, 0x80)


def key_is_whole(sent):
    """Whether the bytes hold a whole key: one more byte, whatever it is,
    would not be part of it."""
    return all(closing_key(list(sent) + [probe])[1] == [probe] for probe in PROBES)


def paste_rule(purpose, events):
    """`events`: (ms, kind, argument) in time order, kinds as the driver
    takes them: "w" bytes found waiting as the terminal was taken, "b" a
    piece of bytes, "k" a count of whole keys, "c" a signal key, "s"
    another signal. Returns what the program does, as the driver writes it."""
    said = []
    paste = purpose == "drop"
    last_input = 0
    bracket = False
    stream = b""
    key = b""  # the bytes of the key the pause is reading
    key_from_count = False
    waiting_signal, signal_at = None, 0
    dropped, words = 0, False

    def begin_paste(now):
        nonlocal paste, last_input, key, key_from_count
        paste, last_input, key, key_from_count = True, now, b"", False

    def settle(now):
        """What is due at `now`; True once the rule is done."""
        nonlocal paste, waiting_signal
        if paste and not bracket and now - last_input >= PASTE_GAP:
            paste = False
        if waiting_signal is not None:
            alone_or_over = not paste and now - last_input >= SAME_BURST
            if not alone_or_over and now - signal_at < SIGNAL_KEY_MOST:
                return False
            said.append(f"act {waiting_signal} @{now}")
            waiting_signal = None
        if paste:
            return False
        if purpose == "drop":
            said.append(f"over @{now} dropped {dropped} {int(words)}")
            return True
        if (key or key_from_count) and now - last_input >= SAME_BURST:
            value = 0 if key_from_count else closing_key(list(key))[0]
            said.append(f"answer {value} @{now}")
            return True
        return False

    def arrive(now, kind, argument):
        nonlocal stream, bracket, key, key_from_count, last_input, waiting_signal, signal_at, dropped, words
        if kind in "wb":
            dropped += sum(1 for byte in argument if byte)
            words = words or any(byte not in SPACE for byte in argument)
            was_open = bracket
            for byte in argument:
                stream = (stream + bytes([byte]))[-6:]
                bracket = stream == PASTE_STARTS or (bracket and stream != PASTE_ENDS)
            if kind == "w" or paste or waiting_signal is not None or bracket or was_open:
                return begin_paste(now) if argument else None
            if key_from_count or (key and key_is_whole(key)):
                return begin_paste(now)
            value, left = closing_key(list(key + argument))
            line_end = len(left) == 1 and left[0] in b"\r\n" and value not in (10, 13)
            if left and not line_end:
                return begin_paste(now)
            key, last_input = key + argument, now
        elif kind == "k":
            dropped, words = dropped + argument, words or argument > 0
            if argument and (paste or key or key_from_count or waiting_signal is not None or argument > 1):
                begin_paste(now)
            elif argument:
                key_from_count, last_input = True, now
        elif kind == "c":
            if waiting_signal is not None:
                return None
            waiting_signal, signal_at = argument, now
            if key or key_from_count:
                begin_paste(now)
            last_input = now
        else:
            said.append(f"act {argument} @{now}")
        return None

    pending = list(events)
    # What waits as the terminal is taken comes before anything is decided.
    while pending and pending[0][1] == "w":
        arrive(*pending.pop(0))
    end = (pending[-1][0] if pending else 0) + SIGNAL_KEY_MOST + PASTE_GAP + 1
    for now in range(end + 1):
        if settle(now):
            return " ".join(said)
        while pending and pending[0][0] == now:
            arrive(*pending.pop(0))
            if settle(now):
                return " ".join(said)
    return " ".join(said + ["waits"])
