"""Pastes at the closing pause and in the drop after a mistake, on a
pseudo-terminal: neither answering the pause nor reaching the shell,
whether they come whole, in pieces, late or held back by the terminal, and
a signal key (Ctrl+C, Ctrl+\\, Ctrl+Z) inside one."""

import time

import pexpect
import pytest

from cases import (
    PASTES_AT_THE_PAUSE,
    QUIET_TIME,
    SIGNAL_KEYS,
    SIGNAL_KEY_IN_A_PASTE,
    SIGNAL_KEY_MOST,
    in_pieces,
    paste_with_a_command,
)
from conftest import (
    behind_strace,
    finish,
    how_long,
    is_raw,
    on_time,
    ran_late,
    sent_apart,
    shell_command,
    spawn_bash,
    spawn_job_shell,
    spawn_shell,
    wait_for_line_mode,
    wait_for_pause,
    wait_until,
    widened_by_strace,
)
from jobs import (
    SAY_STATUS,
    at_the_pause,
    brought_back_it_asks_and_goes_on,
    descendant,
    giving_back_the_modes_dropping_input,
    is_stopped,
    job_at_the_pause,
    job_pid,
    paste_read_at_the_pause,
    pasting_in_the_drop,
    resume_and_answer,
    said_status,
)


# The rest of a paste must follow a signal key within this for the key to
# be taken for a piece of the paste, where nothing before it was.
SAME_BURST = 0.1


def test_lone_enter_that_ends_a_paste_late_does_not_answer_the_pause():
    # A paste's last piece may be a lone Enter, some hundreds of milliseconds
    # after the rest: it is still the paste's.
    gap = 0.3

    def attempt():
        child, _ = job_at_the_pause()
        longest = sent_apart(child, [b"1 2 3\r4 5 6\r", b"\r"], gap)
        with pytest.raises(pexpect.TIMEOUT):
            child.expect_exact(b"$ ", timeout=0.5)
        time.sleep(QUIET_TIME)
        status = resume_and_answer(child, b"k", resumed=True)
        return status, ran_late("the gap before the lone Enter", longest, gap, QUIET_TIME)

    assert on_time(attempt) == ord("k")


@pytest.mark.parametrize("piece, gap", PASTES_AT_THE_PAUSE.values(), ids=PASTES_AT_THE_PAUSE.keys())
def test_paste_longer_than_the_dialogue_neither_answers_the_pause_nor_reaches_the_shell(piece, gap, tmp_path):
    ran = tmp_path / "the-paste-ran"
    pieces = in_pieces(paste_with_a_command(f"touch {ran}"), piece)

    def attempt():
        child = spawn_bash(tmp_path)
        child.sendline(shell_command("tallygrid").encode())
        child.expect_exact(b"Enter the order of matrix ")
        longest = sent_apart(child, pieces, gap)
        child.expect_exact(b"sum of 2  columb = ")
        # The last piece is dropped with the rest; a key pressed once the
        # paste is over answers.
        wait_for_pause(child)
        time.sleep(QUIET_TIME + 0.1)
        assert is_raw(child)
        child.send(b"k")
        child.expect_exact(b"$ ")
        child.sendline(b"echo entries=$(history | wc -l)")
        # The program's command line and this one: nothing of the paste.
        child.expect(rb"entries=(\d+)\r\n")
        entries = int(child.match.group(1))
        child.sendline(b"exit")
        finish(child)
        missed = ran_late("the gap between pieces of the paste", longest, gap, QUIET_TIME)
        return (entries, ran.exists(), b"command not found" in child.logfile_read.shown), missed

    assert on_time(attempt) == (2, False, False)


# How much unread input a Linux terminal takes in; it holds back what comes
# beyond that until a read or a drop makes room.
TERMINAL_TAKES_IN = 4095
# How long the shell waits before it starts the program, for the test to
# have sent what it says it sends before then.
HEAD_START = 0.5


def test_rest_of_a_paste_the_terminal_held_back_as_the_pause_began_does_not_answer_it():
    # Lines pasted before the pause begins, one byte more than the terminal
    # takes in: the pause drops what it holds, and the last Enter follows at
    # once, alone. It is a piece of the paste, which a key 300 ms later is
    # taken for too.
    paste = (b"1 2 3\r" * TERMINAL_TAKES_IN)[:TERMINAL_TAKES_IN] + b"\r"

    def attempt():
        begun = time.monotonic()
        child = spawn_shell(f'sleep {HEAD_START}; printf 7 | {shell_command("totalverdict")}; {SAY_STATUS}; $LEFTOVER')
        child.send(paste)
        sent_after = time.monotonic() - begun
        wait_for_pause(child)
        paused = time.monotonic()
        time.sleep(0.3)
        child.send(b"j")
        key_after = time.monotonic() - paused
        time.sleep(QUIET_TIME + 0.1)
        child.send(b"k")
        status = said_status(child)
        child.expect(rb"leftover=b(.*)\r\n")
        left = child.match.group(1)
        finish(child)
        missed = ran_late("sending the paste from the shell's start", sent_after, before=HEAD_START)
        missed = missed or ran_late("the key after the pause began", key_after, 0.3, QUIET_TIME - 0.2)
        return (status, left), missed

    assert on_time(attempt) == (ord("k"), b"''")


@widened_by_strace
def test_typing_once_the_terminal_is_given_back_follows_the_question():
    # strace holds each write a while, the question's among them: the drop
    # shows the question before it gives the terminal back, so typing that
    # comes once the line mode is back shows after the question and is the
    # answer, never glued before it.
    child = behind_strace("tallygrid", "write:delay_enter=300000")
    child.expect_exact(b"Enter the order of matrix ")
    child.send(b"1 2\r")
    child.expect_exact(b"Enter the elements of matrix \r\n")
    child.send(b"x\r")
    child.expect_exact(b'found "x"\r\n')
    wait_for_line_mode(child)
    child.send(b"10")
    child.expect_exact(b"go on from row 1, column 1: ")
    child.send(b"0 5\r")
    child.expect_exact(b"sum of 2  columb = 5")
    wait_for_pause(child)
    child.send(b"k")
    finish(child)
    shown = bytes(child.logfile_read.shown)
    assert b"tallygrid: go on from row 1, column 1: 100 5\r\n" in shown
    assert b"\r\n100 5 \r\n" in shown


@widened_by_strace
def test_typing_as_the_drop_ends_is_dropped_not_glued_to_the_answer():
    # strace holds each call on the terminal's modes a while, so that typing
    # lands after the drop's last read, as the mode goes back: it goes with
    # the mode, and the answer typed after the question is read as typed.
    child = behind_strace("totalverdict", "ioctl:delay_enter=300000")
    child.expect_exact(b"enter total \r\n")
    child.send(b"x\r")
    child.expect_exact(b'totalverdict: expected an integer for the total, found "x"\r\n')
    program = descendant(child.pid)
    wait_until(lambda: giving_back_the_modes_dropping_input(program), "the drop giving the terminal back", child)
    child.send(b"1")
    child.expect_exact(b"totalverdict: go on from the total: ")
    wait_for_line_mode(child)
    child.send(b"00\r")
    child.expect_exact(b"Fail")
    # The 1 neither shows nor counts: the question stands before the answer.
    assert b"totalverdict: go on from the total: 00\r\nFail" in child.logfile_read.shown
    wait_for_pause(child)
    child.send(b"k")
    finish(child)


def pasting_at_the_pause(child):
    """Starts totalverdict under `child`'s shell and brings it to its pause,
    waiting out the second of a paste it has begun to read. Returns when the
    paste's last byte was sent."""
    at_the_pause(child)
    return paste_read_at_the_pause(child, job_pid(child, "totalverdict"))


def brought_back_the_pause_waits_for_its_key(child):
    child.sendline(b"fg")
    wait_for_pause(child)
    time.sleep(QUIET_TIME + 0.1)
    assert resume_and_answer(child, b"k", resumed=True) == ord("k")


PASTING = {
    "at the pause": (pasting_at_the_pause, brought_back_the_pause_waits_for_its_key),
    "at the pause, from the key's piece": (at_the_pause, brought_back_the_pause_waits_for_its_key),
    "in the drop": (pasting_in_the_drop, brought_back_it_asks_and_goes_on),
}


@pytest.mark.parametrize("key, status", SIGNAL_KEYS.values(), ids=SIGNAL_KEYS.keys())
@pytest.mark.parametrize("place, gap", SIGNAL_KEY_IN_A_PASTE.values(), ids=SIGNAL_KEY_IN_A_PASTE.keys())
def test_signal_key_inside_a_paste_leaves_the_shell_nothing_of_it(place, gap, key, status, tmp_path):
    # The key ends a piece of the paste, and the rest comes behind it, a
    # command among it: the key acts once the paste is over, and what came
    # goes with it. Where nothing came before the key's piece, the rest
    # must come within a burst of it to be the paste's.
    start, bring_back = PASTING[place]
    ran = tmp_path / "the-paste-ran"
    pieces = [b"7 8\r" + key, b"9\r", f"touch {ran}\r".encode(), b"10 11\r"]
    rest_within = QUIET_TIME if start is not at_the_pause else SAME_BURST

    def attempt():
        child = spawn_job_shell()
        last_sent = start(child)
        key_after = time.monotonic() - last_sent
        longest = sent_apart(child, [b"".join(pieces)] if gap == 0 else pieces, gap)
        if status is None:
            child.expect_exact(b"Stopped")
        child.expect_exact(b"$ ")
        missed = ran_late("the key after what it interrupts", key_after, before=QUIET_TIME / 2)
        return child, missed or ran_late("the gap between pieces of the paste", longest, gap, rest_within)

    child = on_time(attempt)
    if status is None:
        bring_back(child)
    else:
        child.sendline(SAY_STATUS.encode())
        assert said_status(child) == status
        child.expect_exact(b"$ ")
        child.sendline(b"exit")
        finish(child)
    assert not ran.exists()
    # Nor did the shell take the numbers for commands.
    assert b"not found" not in child.logfile_read.shown


def test_ctrl_z_inside_a_paste_that_never_ends_stops_at_the_cap():
    # A key held down behind Ctrl+Z, its repeats 50 ms apart: the stop waits
    # for the paste's end, and no longer than the cap.
    def attempt():
        child = spawn_job_shell()
        pasting_at_the_pause(child)
        program = job_pid(child, "totalverdict")
        sent = []
        longest_gap = [0.0]

        def press_ctrl_z():
            child.send(b"\x1a")
            sent.append(time.monotonic())

        def repeating_until_stopped():
            if is_stopped(program):
                return True
            now = time.monotonic()
            if now - sent[-1] >= 0.05:
                longest_gap[0] = max(longest_gap[0], now - sent[-1])
                child.send(b"x")
                sent.append(now)
            return False

        least, most = how_long(press_ctrl_z, repeating_until_stopped, "the program stopped", child)
        return (least, most), ran_late("the gap between the key's repeats", longest_gap[0], 0.05, QUIET_TIME)

    least, most = on_time(attempt)
    assert SIGNAL_KEY_MOST - 0.1 <= most and least <= SIGNAL_KEY_MOST + 0.5


# A paste that begins while the dialogue still reads and ends at the pause,
# in pieces a tenth of a second apart: as the pause takes the terminal, a
# line not yet ended waits there (7 8), and what follows it, a lone blank or
# a lone key with its Enter among it, is the rest of that paste.
STRADDLING = {
    "a command among it": [b"2 ", b"1\r-93\r-117\r7 8", b" ", b"9\r", b"touch x\r10 1", b"1\r"],
    "a lone key with its Enter": [b"2 ", b"1\r-93\r-117\r7 8", b" ", b"9\r", b"q\r"],
}


@pytest.mark.parametrize("pieces", STRADDLING.values(), ids=STRADDLING.keys())
def test_paste_straddling_the_start_of_the_pause_neither_answers_it_nor_reaches_the_shell(pieces, tmp_path):
    gap = 0.1

    def attempt():
        child = spawn_job_shell()
        child.sendline(f"cd {tmp_path}".encode())
        child.expect_exact(b"$ ")
        child.sendline(shell_command("gridecho").encode())
        child.expect_exact(b"Enter the no. of column\r\n")
        longest = sent_apart(child, pieces, gap)
        with pytest.raises(pexpect.TIMEOUT):
            child.expect_exact(b"$ ", timeout=0.5)
        time.sleep(QUIET_TIME)
        status = resume_and_answer(child, b"k", resumed=True)
        shown = bytes(child.logfile_read.shown)
        return (status, b"not found" in shown), ran_late("the gap between pieces of the paste", longest, gap, QUIET_TIME)

    assert on_time(attempt) == (ord("k"), False)
    assert not (tmp_path / "x").exists()


def test_bracketed_paste_whose_start_marker_comes_alone_is_a_paste(tmp_path):
    # A terminal left marking pastes, or a link that splits the marker off:
    # the marker is no key, and what follows up to the end marker is the
    # paste's, however long it takes.
    ran = tmp_path / "the-paste-ran"
    child, _ = job_at_the_pause()
    child.send(b"\x1b[200~")
    time.sleep(0.3)
    child.send(f"touch {ran}\r".encode())
    time.sleep(QUIET_TIME + 0.2)
    child.send(b"echo pasted\r\x1b[201~")
    with pytest.raises(pexpect.TIMEOUT):
        child.expect_exact(b"$ ", timeout=0.5)
    time.sleep(QUIET_TIME)
    assert resume_and_answer(child, b"k", resumed=True) == ord("k")
    assert not ran.exists()
    assert b"pasted" not in child.logfile_read.shown


def test_second_ctrl_z_in_the_same_paste_stops_no_more():
    # Two Ctrl+Z in one paste: the job stops once, at the paste's end, and
    # the key pressed after fg answers the pause, not the shell.
    child, _ = job_at_the_pause()
    child.send(b"12\x1a34\x1a56")
    child.expect_exact(b"Stopped")
    child.expect_exact(b"$ ")
    child.sendline(b"fg")
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"$ ")
    with pytest.raises(pexpect.TIMEOUT):
        child.expect_exact(b"Stopped", timeout=0.5)
    child.sendline(SAY_STATUS.encode())
    assert said_status(child) == ord("k")
    child.sendline(b"exit")
    finish(child)
    assert child.logfile_read.shown.count(b"Stopped") == 1
    assert b"not found" not in child.logfile_read.shown


def ended_by_the_key_and_nothing_ran(child, status, ran):
    """The signal key has acted at the pause (None: stopped it) and, brought
    back, the pause took a key; nothing of the paste ran in the shell."""
    if status is None:
        child.expect_exact(b"Stopped")
        child.expect_exact(b"$ ")
        brought_back_the_pause_waits_for_its_key(child)
    else:
        child.expect_exact(b"$ ")
        child.sendline(SAY_STATUS.encode())
        assert said_status(child) == status
        child.sendline(b"exit")
        finish(child)
    assert not ran.exists()
    assert b"not found" not in child.logfile_read.shown


@pytest.mark.parametrize("key, status", SIGNAL_KEYS.values(), ids=SIGNAL_KEYS.keys())
def test_paste_that_begins_with_a_signal_key_well_into_the_pause(key, status, tmp_path):
    # Nothing came before the key: the piece behind it, 30 ms later, makes
    # it a paste's, and so does the next, most of a second after that.
    ran = tmp_path / "the-paste-ran"
    child, _ = job_at_the_pause()
    time.sleep(0.3)
    sent = time.monotonic()
    child.send(key)
    time.sleep(0.03)
    child.send(b"9\r")
    first_gap = time.monotonic() - sent
    time.sleep(0.6)
    child.send(f"touch {ran}\r".encode())
    if first_gap > SAME_BURST:
        pytest.skip(f"the piece behind the key came {first_gap:.3f} s after it, past a burst")
    ended_by_the_key_and_nothing_ran(child, status, ran)


def test_two_keys_within_a_burst_are_a_paste():
    # j 50 ms after k: a paste, which the pause drops; a key after the quiet
    # answers it.
    child, _ = job_at_the_pause()
    sent = time.monotonic()
    child.send(b"k")
    time.sleep(0.05)
    child.send(b"j")
    gap = time.monotonic() - sent
    if gap > SAME_BURST:
        pytest.skip(f"the second key came {gap:.3f} s after the first, past a burst")
    with pytest.raises(pexpect.TIMEOUT):
        child.expect_exact(b"$ ", timeout=0.5)
    time.sleep(QUIET_TIME)
    assert resume_and_answer(child, b"q", resumed=True) == ord("q")


@pytest.mark.parametrize("key, status", SIGNAL_KEYS.values(), ids=SIGNAL_KEYS.keys())
def test_piece_that_ends_with_a_signal_key_is_a_paste_whose_rest_comes_later(key, status, tmp_path):
    # A piece of a paste with the key last, and the next piece most of a
    # second later: what came before the key in its piece makes it a
    # paste's, so the key waits for the paste's end, and nothing of the rest
    # reaches the shell.
    ran = tmp_path / "the-paste-ran"
    child, _ = job_at_the_pause()
    child.send(b"hello world" + key)
    time.sleep(0.3)
    child.send(f"touch {ran}\r".encode())
    ended_by_the_key_and_nothing_ran(child, status, ran)
