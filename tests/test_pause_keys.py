"""The closing pause's keys on a pseudo-terminal: each key of the table
read whole from the terminal while input comes from a pipe, its bytes
together or apart, random bursts held against the model, a key with its
line end, keys typed ahead, and the exit status and modes the key leaves."""

import os
import random
import resource
import sys
import time
from pathlib import Path

import pexpect
import pytest

import model
from cases import (
    KEYS,
    KEYS_IN_PIECES,
    KEYS_WITH_A_LINE_END,
    LONE_KEYS,
    MISTAKES,
    QUIET_TIME,
    random_burst,
)
from conftest import (
    PROPERTY_SEED,
    finish,
    how_long,
    modes,
    on_time,
    ran_late,
    sent_apart,
    shell_command,
    spawn_program,
    spawn_shell,
    wait_for_pause,
    within,
)
from jobs import SAY_STATUS, job_pid, said_status


# The rest of a key must follow each of its bytes within this to count as
# the same key.
KEY_REST_WITHIN = 0.1


@pytest.mark.parametrize(
    "name, typed, status",
    [
        ("tallygrid", b"1 1 5\r", 0),
        ("gridecho", b"1 1 5\r", ord("k")),
        ("totalverdict", b"5\r", ord("k")),
    ],
)
def test_exit_status_after_the_key(name, typed, status):
    # The key is taken, whatever the status says of it: nothing is left of
    # it for the shell.
    child = spawn_shell(f"{name}; {SAY_STATUS}; $LEFTOVER")
    child.send(typed)
    wait_for_pause(child)
    child.send(b"k")
    assert said_status(child) == status
    child.expect_exact(b"leftover=b''\r\n")
    finish(child)


def answer_the_pause(press, before="", runner="", **variables):
    """Runs totalverdict with its input from a pipe and its key from the
    terminal, after the shell commands `before` and behind the command
    `runner`, with `variables` in the environment; `press(child)` answers the
    pause. Returns the exit status and what the terminal still held for
    whatever reads it next."""
    child = spawn_shell(f'{before}printf 7 | {runner}{shell_command("totalverdict")}; {SAY_STATUS}; $LEFTOVER', **variables)
    child.expect_exact(b"enter total \r\n")
    wait_for_pause(child)
    press(child)
    status = said_status(child)
    child.expect(rb"leftover=b(.*)\r\n")
    left = child.match.group(1)
    finish(child)
    return status, left


@pytest.mark.parametrize("keys, status", KEYS.values(), ids=KEYS.keys())
def test_key_is_read_whole_from_the_terminal_while_input_comes_from_a_pipe(keys, status):
    # Not one byte of the key is left for whatever reads the terminal next.
    assert answer_the_pause(lambda child: child.send(keys)) == (status, b"''")


@pytest.mark.parametrize("pieces, gap, status, left", KEYS_IN_PIECES.values(), ids=KEYS_IN_PIECES.keys())
def test_key_whose_bytes_come_apart(pieces, gap, status, left):
    def attempt():
        made = []
        outcome = answer_the_pause(lambda child: made.append(sent_apart(child, pieces, gap)))
        # Pieces meant to be one key must have come close enough to be one.
        if gap < KEY_REST_WITHIN:
            return outcome, ran_late("the gap between pieces of a key", made[0], gap, KEY_REST_WITHIN)
        return outcome, None

    assert on_time(attempt) == (status, repr(left)[1:].encode())


# A lead byte followed by a byte with its top bit set that continues no
# character, a sequence with an intermediate byte (the cursor's shape), and
# one with forty parameter bytes. PROPERTY_KEY_CASES sets how many more are
# drawn, each a run on a terminal; some have long runs of parameter bytes.
RANDOM = random.Random(f"{PROPERTY_SEED}-keys")
BURSTS = [b"\xc3\xe9", b"\x1b[2 q", b"\x1b[" + b"1" * 40 + b"A"]
BURSTS += [
    random_burst(RANDOM, longest_run=RANDOM.choice([3, 60]))
    for _ in range(int(os.environ.get("PROPERTY_KEY_CASES", "40")))
]


@pytest.mark.parametrize("burst", BURSTS, ids=[burst.hex(" ") for burst in BURSTS])
def test_burst_of_bytes_at_the_pause_is_read_as_the_key_rules_say(burst):
    # One key's bytes answer the pause; more than one key's, arriving at once,
    # are a paste: dropped, and only a key pressed once it is over answers.
    value = model.pause_answer(burst)

    def press(child):
        os.write(child.child_fd, burst)
        if value is None:
            time.sleep(QUIET_TIME + 0.1)
            child.send(b"k")

    assert answer_the_pause(press) == (ord("k") if value is None else value & 0xFF, b"''")


@pytest.mark.parametrize("piece, value", KEYS_WITH_A_LINE_END.values(), ids=KEYS_WITH_A_LINE_END.keys())
def test_key_with_its_line_end_in_one_piece_answers_and_more_is_a_paste(piece, value):
    def press(child):
        os.write(child.child_fd, piece)
        if value is None:
            # Still waiting, and a key pressed once the paste is over answers.
            with pytest.raises(pexpect.TIMEOUT):
                child.expect_exact(b"status=", timeout=QUIET_TIME + 0.1)
            child.send(b"k")

    assert answer_the_pause(press) == (ord("k") if value is None else value, b"''")


@pytest.mark.parametrize("mode, key, status", [("istrip", "é".encode(), 233), ("igncr", b"\r", 13)])
def test_key_keeps_its_value_whatever_the_terminal_started_with(mode, key, status):
    assert answer_the_pause(lambda child: child.send(key), before=f"stty {mode}; ") == (status, b"''")


@pytest.mark.parametrize("key, most, outcome", LONE_KEYS.values(), ids=LONE_KEYS.keys())
def test_lone_key_at_the_pause_acts_at_once(key, most, outcome):
    def attempt():
        child = spawn_program("totalverdict")
        child.send(b"5\r")
        wait_for_pause(child)
        least, longest = how_long(lambda: child.send(key), lambda: not child.isalive(), "the program to end", child)
        return finish(child), within(most, least, longest, f"acting on {key!r} alone")

    assert on_time(attempt) == outcome


@pytest.mark.parametrize(
    "name, typed, status",
    [("gridecho", b"1 1\r5\r7 8\r", ord("k")), ("totalverdict", b"5\r\r", ord("k"))],
    ids=["a line too many", "a second Enter"],
)
def test_keys_typed_ahead_neither_answer_the_pause_nor_reach_the_shell(name, typed, status):
    child = spawn_shell(f"{name}; {SAY_STATUS}; $LEFTOVER")
    child.send(typed)
    wait_for_pause(child)
    with pytest.raises(pexpect.TIMEOUT):
        child.expect_exact(b"status=", timeout=0.5)
    # What waited as the pause took the terminal began a paste, which a key
    # ends once the terminal has been quiet.
    time.sleep(QUIET_TIME)
    child.send(b"k")
    assert said_status(child) == status
    child.expect(rb"leftover=(.*)\r\n")
    assert child.match.group(1) == b"b''"
    finish(child)


# A script run first in the shell that starts totalverdict: a parent that
# leaves this many descriptors open to it, as it may, so that the terminal
# the program opens for the pause gets a number past what select() can name.
HOLD_OPEN = 1100
HOLD_OPEN_SCRIPT = """import os, sys
for _ in range({count}):
    os.set_inheritable(os.open("/dev/null", os.O_RDONLY), True)
os.execv(sys.argv[1], sys.argv[1:])
"""


def test_terminal_numbered_past_what_select_can_name(tmp_path):
    hard = resource.getrlimit(resource.RLIMIT_NOFILE)[1]
    if hard != resource.RLIM_INFINITY and hard < HOLD_OPEN + 100:
        pytest.skip(f"this machine lets a process hold {hard} descriptors open, fewer than {HOLD_OPEN + 100}")
    holder = tmp_path / "hold_open.py"
    holder.write_text(HOLD_OPEN_SCRIPT.format(count=HOLD_OPEN))

    def press_up(child):
        program = job_pid(child, "totalverdict")
        terminals = [int(fd.name) for fd in Path(f"/proc/{program}/fd").iterdir() if os.readlink(fd) == "/dev/tty"]
        assert max(terminals) > 1024
        child.send(b"\x1b[A")

    limit = min(4096, hard) if hard != resource.RLIM_INFINITY else 4096
    assert answer_the_pause(press_up, before=f"ulimit -n {limit}; ", runner=f"{sys.executable} {holder} ") == (224, b"''")


def test_modes_after_mistakes_asked_again_and_the_key_are_the_users():
    _, turns, _ = MISTAKES["two mistakes in a row"]
    child = spawn_program("tallygrid")
    found = modes(child)
    for typed, screen in turns:
        child.send(typed)
        if screen is not None:
            child.expect_exact(screen.encode())
    wait_for_pause(child)
    child.send(b"q")
    assert finish(child) == (0, None)
    assert modes(child) == found
