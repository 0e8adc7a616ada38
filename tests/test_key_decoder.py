"""The closing pause's key decoder on its own, with no terminal: fed bytes,
and gaps where no byte came within the wait, as they would arrive, and held
against the model."""

import os
import random
import subprocess

import model
from cases import KEYS, random_burst
from conftest import PATIENCE, PROPERTY_SEED, command

GAP = model.GAP


def decoded(cases):
    """The decoder's verdict on each case: its value and the tokens left."""
    lines = "".join(" ".join("-" if byte is GAP else f"{byte:02x}" for byte in case) + "\n" for case in cases)
    out = subprocess.run(
        command("key_decoder_driver"), input=lines.encode(), stdout=subprocess.PIPE, check=True, timeout=PATIENCE
    ).stdout
    results = []
    for case, line in zip(cases, out.decode().splitlines(), strict=True):
        value, taken = map(int, line.split())
        results.append((value, list(case)[taken:]))
    return results


def expected(case):
    value, left = model.closing_key(list(case))
    return value, left


def with_gaps(rng, burst):
    """The burst as it might come over a slow link: a gap here and there."""
    arrived = []
    for byte in burst:
        if arrived and rng.random() < 0.15:
            arrived.append(GAP)
        arrived.append(byte)
    return arrived


def test_every_key_of_the_table():
    cases = [keys for keys, _ in KEYS.values()]
    assert [value & 0xFF for value, left in decoded(cases)] == [status for _, status in KEYS.values()]
    assert all(left == [] for _, left in decoded(cases))


def test_random_bursts_short_and_long_with_and_without_gaps():
    rng = random.Random(f"{PROPERTY_SEED}-decoder")
    count = int(os.environ.get("PROPERTY_DECODER_CASES", "3000"))
    cases = [random_burst(rng, longest_run=rng.choice([3, 40, 300])) for _ in range(count)]
    cases += [with_gaps(rng, burst) for burst in cases[: count // 2]]
    assert decoded(cases) == [expected(case) for case in cases]


def test_sequences_end_at_their_final_byte_or_a_gap_however_long():
    cases = [
        b"\x1b[" + b"1" * 1000 + b"A" + b"x",
        b"\x1bO" + b"5;" * 500 + b"P",
        b"\x1b\x1b[" + b" " * 2000 + b"q",
        [0x1B, 0x5B, *b"1" * 100, GAP, *b"A"],
        # Escape, then the rest too late: Escape alone, the rest left.
        [0x1B, GAP, *b"[A"],
    ]
    assert decoded(cases) == [expected(case) for case in cases]
    assert [value for value, _ in decoded(cases)] == [224, 224, 224, 224, 27]


def test_bytes_at_the_edges_of_utf_8():
    # Bytes that lead no character (0xC0, 0xC1, 0xF5 up) are keys of their
    # own, and the byte after them the next key's; the last surrogate's
    # encoding is no character, and gives its lead.
    cases = [b"\xc1a", b"\xf5a", b"\xf7a", b"\xffa", b"\xed\xbf\xbf", b"\xed\x9f\xbf"]
    assert decoded(cases) == [expected(case) for case in cases]
    assert [value for value, _ in decoded(cases)] == [0xC1, 0xF5, 0xF7, 0xFF, 0xED, 0xD7FF]
