"""The paste rule on its own, with no terminal and no waiting: timed events
played to it on a made-up clock by paste_rule_driver, held against the
model. A case a line; what it decided, as the driver writes it."""

import os
import random
import subprocess

import pytest

import model
from cases import random_burst
from conftest import PATIENCE, PROPERTY_SEED, command

SIGINT, SIGQUIT, SIGTSTP, SIGTERM = 2, 3, 20, 15


def played(cases):
    """The rule's decisions for each case: (purpose, [(ms, kind, argument)])."""

    def spelled(event):
        at, kind, argument = event
        return f"{at}:{kind}:{argument.hex() if kind in 'wb' else argument}"

    lines = "".join(" ".join([purpose, *map(spelled, events)]) + "\n" for purpose, events in cases)
    out = subprocess.run(
        command("paste_rule_driver"), input=lines.encode(), stdout=subprocess.PIPE, check=True, timeout=PATIENCE
    ).stdout
    return out.decode().splitlines()


def b(at, data):
    return (at, "b", data)


# What a person at the terminal does, and what the rule must make of it.
STORIES = {
    "a key pressed alone answers a burst later": ("key", [b(500, b"q")], "answer 113 @600"),
    "with its line end in one piece": ("key", [b(500, b"q\n")], "answer 113 @600"),
    "a line end alone is a key": ("key", [b(500, b"\r")], "answer 13 @600"),
    "two keys in one piece are a paste": ("key", [b(500, b"qq\n")], "waits"),
    "a line end in a piece of its own is a paste's": ("key", [b(500, b"q"), b(530, b"\n")], "waits"),
    "k and j a burst apart are a paste": ("key", [b(500, b"k"), b(599, b"j")], "waits"),
    "k then j after a burst: k answers": ("key", [b(500, b"k"), b(600, b"j")], "answer 107 @600"),
    "Escape alone answers once no sequence follows": ("key", [b(500, b"\x1b")], "answer 27 @600"),
    "a sequence in pieces is one key": ("key", [b(500, b"\x1b"), b(560, b"[A")], "answer 224 @660"),
    # Whatever waits as the pause takes the terminal, a line not yet ended
    # too, begins a paste: its pieces a tenth of a second apart go with it.
    "a paste straddling the start of the pause": (
        "key",
        [(0, "w", b"9"), b(100, b"touch x\n10 1"), b(200, b"1\n"), b(300, b" "), b(1400, b"q")],
        "answer 113 @1500",
    ),
    "the lone piece q and Enter of a straddling paste": ("key", [(0, "w", b"1 2"), b(100, b"q\n")], "waits"),
    "a key a paste's second after what waited answers": ("key", [(0, "w", b"\n"), b(1000, b"q")], "answer 113 @1100"),
    # Bracketed paste: its start marker is never a key, in whatever pieces.
    "a start marker in a piece of its own": ("key", [b(0, b"\x1b[200~"), b(300, b"ls\n")], "waits"),
    "a marker split across pieces": ("key", [b(0, b"\x1b[20"), b(50, b"0~"), b(2000, b"ls")], "waits"),
    "a bracket holds the paste over gaps until its end": (
        "key",
        [b(0, b"\x1b[200~a"), b(3000, b"b\x1b[201~"), b(4100, b"q")],
        "answer 113 @4200",
    ),
    # Signal keys: alone at once, in a paste once it is over (5 s at most),
    # a second in the same paste nothing more; another signal at once.
    "Ctrl+C alone acts a burst later": ("key", [(400, "c", SIGINT)], "act 2 @500 waits"),
    "Ctrl+C begins a paste whose next piece comes 30 ms later": (
        "key",
        [(400, "c", SIGINT), b(430, b"echo x\n")],
        "act 2 @1430 waits",
    ),
    "a piece 100 ms to 1 s after the Ctrl+C of a paste": (
        "key",
        [(400, "c", SIGINT), b(450, b"a"), b(1300, b"echo x\n")],
        "act 2 @2300 waits",
    ),
    "two Ctrl+Z in one paste stop once": (
        "key",
        [b(0, b"ab"), (10, "c", SIGTSTP), b(20, b"cd"), (30, "c", SIGTSTP), b(40, b"fg\n")],
        "act 20 @1040 waits",
    ),
    # The cap counts from the first signal key: a second one in the same
    # paste, a key held down behind it, puts nothing off.
    "a second Ctrl+Z in a held paste does not push the cap back": (
        "key",
        sorted([b(0, b"ab"), (10, "c", SIGTSTP), (3000, "c", SIGTSTP)] + [b(t, b"x") for t in range(50, 7000, 50)]),
        "act 20 @5010 waits",
    ),
    "a key held down behind Ctrl+C": (
        "key",
        [(0, "c", SIGINT)] + [b(t, b"j") for t in range(50, 9000, 50)] + [b(9950, b"q")],
        "act 2 @5000 answer 113 @10050",
    ),
    "SIGTERM acts at once, even while a signal key waits": (
        "key",
        [b(0, b"ab"), (10, "c", SIGINT), (20, "s", SIGTERM)],
        "act 15 @20 act 2 @1010 waits",
    ),
    "Ctrl+C after a key, within a burst, is a paste's": ("key", [b(0, b"q"), (50, "c", SIGINT)], "act 2 @1050 waits"),
    # The drop after a mistake: all that comes until a second of quiet.
    "the drop ends a second after the mistake": ("drop", [], "over @1000 dropped 0 0"),
    "the drop ends a second after the paste's last piece": (
        "drop",
        [(0, "w", b"4 5"), b(900, b" 6\n"), b(1700, b"\t")],
        "over @2700 dropped 7 1",
    ),
    "Ctrl+C in the drop acts once the paste is over": ("drop", [(200, "c", SIGINT)], "act 2 @1200 over @1200 dropped 0 0"),
    "Windows: one key answers, two at once are a paste": ("key", [(0, "k", 2), (1500, "k", 1)], "answer 0 @1600"),
}


@pytest.mark.parametrize("purpose, events, outcome", STORIES.values(), ids=STORIES.keys())
def test_story(purpose, events, outcome):
    assert played([(purpose, events)]) == [outcome]
    assert model.paste_rule(purpose, events) == outcome


GAPS = [0, 1, 5, 30, 60, 99, 100, 101, 150, 400, 900, 999, 1000, 1001, 1500, 3000, 5200]
PIECES = [b"q", b"q\n", b"\r", b"\n", b"qq", b"\x1b", b"[A", b"\x1b[200~", b"\x1b[201~", b"\x1b[20", b"0~", b"\xc3", b"\xa9"]


def random_case(rng):
    purpose = rng.choice(["key", "key", "drop"])
    events, now = [], 0
    if rng.random() < 0.3:
        events.append((0, "w", rng.choice(PIECES + [b"1 2", b"x\n"])))
    for _ in range(rng.randint(0, 8)):
        now += rng.choice(GAPS)
        roll = rng.random()
        if roll < 0.55:
            events.append(b(now, rng.choice(PIECES) if rng.random() < 0.7 else random_burst(rng)))
        elif roll < 0.75:
            events.append((now, "c", rng.choice([SIGINT, SIGQUIT, SIGTSTP])))
        elif roll < 0.8:
            events.append((now, "s", SIGTERM))
        else:
            events.append((now, "k", rng.choice([1, 1, 2])))
    return purpose, events


def test_random_sessions_agree_with_the_model():
    rng = random.Random(f"{PROPERTY_SEED}-paste-rule")
    cases = [random_case(rng) for _ in range(int(os.environ.get("PROPERTY_PASTE_CASES", "3000")))]
    for case, decided in zip(cases, played(cases), strict=True):
        assert decided == model.paste_rule(*case), case
