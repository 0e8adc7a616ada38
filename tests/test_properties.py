"""Many generated inputs, well-formed and malformed, each run through the
program and held against the model. The seed is fixed so that a failure
repeats; PROPERTY_SEED and PROPERTY_CASES vary the run."""

import os
import random

import pytest

import model
from conftest import PROGRAMS, PROPERTY_SEED as SEED, ROOT, run_piped

CASES = int(os.environ.get("PROPERTY_CASES", "400"))
LIMITS = {"tallygrid": 49, "gridecho": 100}


def value(rng):
    pick = rng.random()
    if pick < 0.2:
        return rng.choice([model.INT_MIN, model.INT_MAX, 0, 1, -1, 100, model.INT_MIN + 1, model.INT_MAX - 1])
    if pick < 0.5:
        return rng.randint(-1000, 1000)
    return rng.randint(model.INT_MIN, model.INT_MAX)


def spelled(rng, number):
    """A number as a person or a file might type it: signs and leading zeros."""
    text = str(abs(number))
    if rng.random() < 0.1:
        text = "0" * rng.randint(1, 30) + text
    sign = "-" if number < 0 else rng.choice(["", "", "", "+"])
    return (sign + text).encode()


def separator(rng):
    return rng.choice([b" ", b" ", b"\n", b"\t", b"\r\n", b"  \n\n", b"\v\f "])


def count(rng, most):
    pick = rng.random()
    if pick < 0.1:
        return rng.choice([0, -1, model.INT_MIN, most])
    if pick < 0.2:
        return rng.randint(-5, most)
    return rng.randint(0, min(most, 12))


def well_formed(rng, name):
    if name == "totalverdict":
        numbers = [rng.choice([0, 100, value(rng)])]
    else:
        most = LIMITS[name]
        first, second = count(rng, most), count(rng, most)
        numbers = [first, second] + [value(rng) for _ in range(max(first, 0) * max(second, 0))]
    text = separator(rng).lstrip(b" ") if rng.random() < 0.2 else b""
    text += b"".join(spelled(rng, n) + separator(rng) for n in numbers)
    if rng.random() < 0.2:
        text += rng.choice([b"junk", b"7 8 9", b"\x00\xff"])
    return text


BAD_WORDS = [
    b"abc", b"-", b"+", b"--1", b"+-1", b"1e5", b"0x10", b"\xc3\xa9", b"\x00", b"\x1b[2J", b"\"\\",
    b"2147483648", b"-2147483649", b"99999999999999999999999999999999", b"4294967296", b"x" * 40,
]


def malformed(rng, name):
    text = bytearray(well_formed(rng, name))
    how = rng.random()
    if how < 0.25 and text:
        return bytes(text[: rng.randrange(len(text))])
    if how < 0.55:
        at = rng.randrange(len(text) + 1)
        return bytes(text[:at]) + rng.choice([b"", b" "]) + rng.choice(BAD_WORDS) + b" " + bytes(text[at:])
    if how < 0.7 and name != "totalverdict":
        return b"%d %d " % (rng.choice([LIMITS[name] + 1, model.INT_MAX, 1000]), 1) + bytes(text)
    if how < 0.85:
        for _ in range(rng.randint(1, 4)):
            if text:
                text[rng.randrange(len(text))] = rng.randrange(256)
        return bytes(text)
    return bytes(rng.randrange(256) for _ in range(rng.randint(0, 64)))


def check(name, stdin):
    expected = model.run(name, stdin)
    result = run_piped(name, stdin)
    got = model.Outcome(result.stdout, result.stderr, result.returncode)
    return None if got == expected else f"input {stdin[:300]!r}: expected {expected}, got {got}"


@pytest.mark.parametrize("kind", ["well_formed", "malformed"])
@pytest.mark.parametrize("name", PROGRAMS)
def test_program_agrees_with_the_model(name, kind):
    rng = random.Random(f"{SEED}-{name}-{kind}")
    make = well_formed if kind == "well_formed" else malformed
    failures = [f for f in (check(name, make(rng, name)) for _ in range(CASES)) if f]
    assert not failures, f"seed {SEED}: {len(failures)} of {CASES} differ; first: {failures[0]}"


# Inputs replayed as they are, a folder for each program: the fuzzing seeds,
# and the inputs kept as tests (each fuzzing finding, once mended, and inputs
# at edges that generated ones seldom reach, such as a number across two
# reads).
REPLAYED = [ROOT / "fuzz" / "corpus", ROOT / "tests" / "fixtures"]


def fixtures():
    for folder in REPLAYED:
        for path in sorted(folder.glob("*/*")):
            yield pytest.param(path.parent.name, path, id=f"{folder.name}/{path.parent.name}/{path.name}")


@pytest.mark.parametrize("name, path", fixtures())
def test_fixture_agrees_with_the_model(name, path):
    assert check(name, path.read_bytes()) is None


@pytest.mark.parametrize("folder", REPLAYED, ids=[folder.name for folder in REPLAYED])
def test_replayed_inputs_are_where_they_are_looked_for(folder):
    # A folder moved or misnamed would otherwise replay nothing, without a word.
    assert sorted(p.name for p in folder.iterdir()) == sorted(PROGRAMS)
    for name in PROGRAMS:
        assert any((folder / name).iterdir()), f"{folder / name} is empty"
