"""The programs on a pseudo-terminal, as a person at the keyboard meets them:
prompts, typing, the closing key pause, signals and the terminal's modes."""

import os
import random
import resource
import shlex
import sys
import signal
import subprocess
import termios
import time
from pathlib import Path

import pexpect
import pytest

import model
from cases import (
    KEYS,
    LONE_KEYS,
    KEYS_IN_PIECES,
    KEYS_WITH_A_LINE_END,
    MISTAKES,
    PASTES_AT_THE_PAUSE,
    QUIET_TIME,
    SIGNAL_KEY_MOST,
    SCREEN_AFTER_A_SIGNAL_KEY,
    SIGNAL_KEY_IN_A_PASTE,
    SIGNAL_KEYS,
    in_pieces,
    paste_with_a_command,
    random_burst,
)
from conftest import (
    EMULATOR,
    PATIENCE,
    PROPERTY_SEED,
    behind_strace,
    command,
    finish,
    how_long,
    is_canonical,
    is_raw,
    modes,
    on_time,
    ran_late,
    sent_apart,
    spawn,
    spawn_bash,
    spawn_job_shell,
    spawn_program,
    shell_command,
    spawn_shell,
    wait_for_pause,
    wait_until,
    widened_by_strace,
    within,
)
from jobs import (
    IGNORING,
    SAY_STATUS,
    at_the_pause,
    bytes_read,
    default_actions,
    descendant,
    giving_back_the_modes_dropping_input,
    ignored_signals,
    in_a_timed_wait,
    in_step,
    is_stopped,
    is_traced,
    job_at_the_pause,
    job_pid,
    processor_time,
    resume_and_answer,
    said_status,
    shell_terminal_modes,
    signal_name,
    stop,
    stopped_for_good,
    times_taken_off_the_processor,
    wait_until_job_stopped,
)

# The rest of a key must follow each of its bytes within this to count as
# the same key.
KEY_REST_WITHIN = 0.1
# The rest of a paste must follow a signal key within this for the key to
# be taken for a piece of the paste, where nothing before it was.
SAME_BURST = 0.1


@pytest.mark.parametrize(
    "name, prompt",
    [
        ("tallygrid", b"Enter the order of matrix "),
        ("gridecho", b"Enter the no. of column\r\n"),
        ("totalverdict", b"enter total \r\n"),
    ],
)
def test_prompt_shows_before_the_program_waits(name, prompt):
    child = spawn_program(name)
    child.expect_exact(prompt)
    # Nothing more arrives: the program is waiting for the answer, cooked.
    with pytest.raises(pexpect.TIMEOUT):
        child.read_nonblocking(1, timeout=0.3)
    assert child.isalive() and not is_raw(child)
    child.terminate(force=True)


def test_typed_tallygrid_with_both_counts_on_one_line():
    child = spawn_program("tallygrid")
    found = modes(child)
    child.expect_exact(b"Enter the order of matrix ")
    child.send(b"2 3\r")
    # The "*" line follows the typed line, and the column count is taken from
    # it without a further wait.
    child.expect_exact(b"2 3\r\n*\r\n\r\nEnter the elements of matrix \r\n")
    child.send(b"1 2 3\r4 5 6\r")
    child.expect_exact(
        b"\r\nElements of matrix are \r\n\r\n1 2 3 \r\n4 5 6 "
        b"\r\nsum of 1  row = 6\r\nsum of 2  row = 15"
        b"\r\nsum of 1  columb = 5\r\nsum of 2  columb = 7\r\nsum of 3  columb = 9"
    )
    wait_for_pause(child)
    # Ctrl+C and Ctrl+Z keep working while the program waits.
    assert modes(child)[3] & termios.ISIG
    child.send(b"q")
    # The key is not echoed; the last line, never ended on standard output,
    # is ended on the terminal for whatever writes there next.
    assert child.read() == b"\r\n"
    assert finish(child) == (0, None)
    assert modes(child) == found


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


def test_window_resize_does_not_end_the_wait():
    child = spawn_program("gridecho")
    child.send(b"0 0\r")
    child.expect_exact(b"The Entered matrix is:-\r\n\r\n")
    wait_for_pause(child)
    child.setwinsize(40, 100)
    with pytest.raises(pexpect.TIMEOUT):
        child.read_nonblocking(1, timeout=0.3)
    assert is_raw(child)
    child.send(b"z")
    assert finish(child) == (ord("z"), None)


# What each signal does by default, as this system acts, found by sending
# it to a process of its own; every real-time signal among them. SIGKILL and
# SIGSTOP cannot be caught: nothing can give the terminal back before them.
DEFAULT_ACTIONS = default_actions()
UNCATCHABLE = {signal.SIGKILL, signal.SIGSTOP}
ENDING_SIGNALS = [number for number, action in DEFAULT_ACTIONS.items() if action == "ends" and number not in UNCATCHABLE]
STOPPING_SIGNALS = [number for number, action in DEFAULT_ACTIONS.items() if action == "stops" and number not in UNCATCHABLE]
SIGNALS = {
    "Ctrl+C": (b"\x03", signal.SIGINT),
    "Ctrl+\\": (b"\x1c", signal.SIGQUIT),
    **{signal_name(ending): (ending, ending) for ending in ENDING_SIGNALS},
}
# qemu-user keeps the host's first real-time signals for itself and passes
# the rest on shifted: the program never receives the host's SIGRTMIN as a
# signal it can catch, nor SIGRTMIN+1, which ends it unseen.
for unpassed in ("SIGRTMIN", "SIGRTMIN+1"):
    SIGNALS[unpassed] = pytest.param(
        *SIGNALS[unpassed],
        marks=pytest.mark.xfail(bool(EMULATOR), reason=f"qemu-user does not pass {unpassed} on", strict=True),
    )


@pytest.mark.parametrize("cause, ending", SIGNALS.values(), ids=SIGNALS.keys())
def test_signal_during_the_pause_restores_the_terminal_and_ends_by_it(cause, ending):
    def signalled_at_the_pause():
        child = spawn_program("totalverdict")
        found = modes(child)
        child.send(b"100\r")
        child.expect_exact(b"Excellent")
        wait_for_pause(child)
        if isinstance(cause, bytes):
            child.send(cause)
        else:
            child.kill(cause)
        return finish(child), modes(child), found

    status, modes_after, found = signalled_at_the_pause()
    # qemu-user now and then dies by a SIGSEGV of its own as it passes on a
    # deadly signal that the program raised again (SIGILL and SIGFPE seen,
    # 1 run in some hundreds); native runs hold the signal exactly.
    for _ in range(2):
        if not (EMULATOR and status == (None, signal.SIGSEGV) and ending != signal.SIGSEGV):
            break
        status, modes_after, found = signalled_at_the_pause()
    assert status == (None, ending)
    assert modes_after == found


# SIGTTIN and SIGTTOU are the terminal's rule for the background, left at
# their defaults: sent from elsewhere, they stop the program as SIGSTOP
# does, unseen, the terminal left in the pause's mode.
LEFT_TO_THE_BACKGROUND_RULE = {signal.SIGTTIN, signal.SIGTTOU}


@pytest.mark.parametrize("stopping", STOPPING_SIGNALS, ids=map(signal_name, STOPPING_SIGNALS))
def test_signal_that_stops_by_default_stops_the_pause_and_fg_resumes_it(stopping):
    child, found = job_at_the_pause()
    os.kill(job_pid(child, "totalverdict"), stopping)
    child.expect_exact(b"Stopped")
    child.expect_exact(b"$ ")
    if stopping in LEFT_TO_THE_BACKGROUND_RULE:
        assert is_raw(child)
        # Enter still comes as a carriage return, so the line ends in \n.
        child.send(b"stty sane\n")
        child.expect_exact(b"$ ")
    else:
        assert modes(child) == found
    assert resume_and_answer(child, b"j") == ord("j")


def test_signals_ignored_at_start_stay_ignored_during_the_pause():
    child = spawn_shell(f'trap "" USR1 TERM; printf 5 | totalverdict; {SAY_STATUS}')
    wait_for_pause(child)
    program = job_pid(child, "totalverdict")
    ignored = (signal.SIGUSR1, signal.SIGTERM)
    # Still ignored by the program itself in its wait (qemu-user keeps the
    # program's dispositions to itself), and sent to it.
    if not EMULATOR:
        assert set(ignored) <= ignored_signals(program)
    for number in ignored:
        os.kill(program, number)
    with pytest.raises(pexpect.TIMEOUT):
        child.expect_exact(b"status=", timeout=0.5)
    assert is_raw(child)
    child.send(b"k")
    child.expect_exact(b"status=107\r\n")
    finish(child)


def test_ctrl_d_in_the_dialogue_is_refused_at_once_and_stays_in_view_until_a_key():
    child = spawn_program("tallygrid")
    child.send(b"2 2\r1 2\r")
    child.send(b"\x04")
    child.expect_exact(b"tallygrid: expected an integer for row 2, column 1, found the end of input\r\n")
    # The end of input is not read again: the program is at its pause.
    wait_for_pause(child)
    child.send(b"\r")
    assert finish(child) == (1, None)


def test_closed_standard_input_is_refused_and_stays_in_view_until_a_key():
    child = spawn_shell(f"gridecho <&-; {SAY_STATUS}")
    child.expect_exact(b"gridecho: cannot read the column count: Bad file descriptor\r\n")
    wait_for_pause(child)
    child.send(b"x")
    child.expect_exact(b"status=1\r\n")
    finish(child)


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


def test_ctrl_z_gives_the_terminal_back_and_fg_resumes_the_wait():
    child, _ = job_at_the_pause()
    stop(child)
    assert shell_terminal_modes(child) == (b"icanon", b"echo")
    assert resume_and_answer(child, b"j") == ord("j")


def test_the_second_after_a_paste_runs_on_while_the_program_is_stopped():
    child, _ = job_at_the_pause()
    child.send(b"abc")
    time.sleep(0.1)
    stop(child)
    time.sleep(QUIET_TIME + 0.2)
    # The paste's second is over by the time fg brings the program back: a
    # key pressed then answers at once.
    assert resume_and_answer(child, b"j") == ord("j")


def test_modes_changed_while_stopped_are_the_ones_given_back():
    child, found = job_at_the_pause()
    stop(child)
    child.sendline(b"stty -ixon")
    child.expect_exact(b"$ ")
    changed = modes(child)
    assert changed != found
    assert resume_and_answer(child, b"j") == ord("j")
    assert modes(child) == changed


def test_ctrl_z_ends_the_output_line_before_the_shell_says_stopped():
    child, _ = job_at_the_pause(total=100)
    assert stop(child).endswith(b"Excellent\r\n[1] + ")
    answer_after_fg_ended_the_line(child)


def answer_after_fg_ended_the_line(child):
    """Brings the job back with fg and answers its pause. The shell has
    ended the line since, writing the command it brought back: the key adds
    no second line end, no empty line."""
    child.sendline(b"fg")
    wait_for_pause(child)
    child.send(b"j")
    child.expect_exact(b"$ ")
    assert child.before.endswith(b"totalverdict\r\n")
    child.sendline(b"exit")
    finish(child)


def test_ctrl_z_then_bg_leaves_the_shell_its_terminal_until_fg():
    child, found = job_at_the_pause()
    stop(child)
    child.sendline(b"bg")
    child.expect_exact(b"$ ")
    # Continued in the background, it waits to be brought back: stopped the
    # moment it reads the terminal, whose modes it has left alone.
    wait_until_job_stopped(child)
    assert shell_terminal_modes(child) == (b"icanon", b"echo")
    assert modes(child) == found
    child.sendline(b"fg")
    wait_for_pause(child)
    # A second Ctrl+Z and fg, and the wait still goes on.
    stop(child)
    assert shell_terminal_modes(child) == (b"icanon", b"echo")
    assert resume_and_answer(child, b"j") == ord("j")


def test_stop_that_cannot_be_caught_then_a_reset_terminal_then_continue():
    child = spawn_program("totalverdict")
    found = modes(child)
    child.send(b"5\r")
    wait_for_pause(child)
    child.kill(signal.SIGSTOP)
    wait_until(lambda: is_stopped(child.pid), "the program stopped", child)
    # Whoever had the terminal meanwhile put its own modes back.
    termios.tcsetattr(child.child_fd, termios.TCSANOW, found)
    child.kill(signal.SIGCONT)
    wait_for_pause(child)
    child.send(b"n")
    assert finish(child) == (ord("n"), None)


def stop_unseen_mend_and_bg(child):
    """Stops the job at its pause with SIGSTOP, which it cannot see coming,
    mends the terminal from the shell and sends the job to the background,
    where it stops again as it comes to read its key."""
    stop(child, job_pid(child, "totalverdict"))
    # The program could not put its raw mode back; the shell mends it. Its
    # Enter still comes as a carriage return, so the line ends in \n.
    child.send(b"stty sane\n")
    child.expect_exact(b"$ ")
    child.sendline(b"bg")
    child.expect_exact(b"$ ")
    wait_until_job_stopped(child)


def test_stopped_unseen_then_sent_to_the_background_it_leaves_the_shell_its_modes():
    child, _ = job_at_the_pause()
    stop_unseen_mend_and_bg(child)
    # Modes of the shell's own, as a line editor keeps them, which the
    # program must not overwrite when a signal ends it in the background.
    child.sendline(b"stty -echo")
    child.expect_exact(b"$ ")
    child.sendline(b"kill %1; kill -CONT %1; wait")
    child.expect_exact(b"$ ")
    assert shell_terminal_modes(child) == (b"icanon", b"-echo")
    child.sendline(b"exit")
    finish(child)


@pytest.mark.parametrize(
    "script",
    ['{ totalverdict; echo "status=$?" >&2; } | tee "$OUT"', 'totalverdict > "$OUT"; echo "status=$?"'],
    ids=["into a pipe", "into a file"],
)
def test_output_that_is_not_on_the_terminal_is_not_paused(script, tmp_path):
    child = spawn_shell(script, OUT=str(tmp_path / "out"))
    found = modes(child)
    child.send(b"100\r")
    # Ends at once, with no key: the terminal was never made raw.
    child.expect_exact(b"status=0\r\n")
    finish(child)
    assert modes(child) == found
    # Nothing is added to the output to end its line.
    assert (tmp_path / "out").read_bytes() == b"enter total \nExcellent"


# How the screen reads once a key has answered the pause and the next
# command has written "next": the shell's words start a line of their own,
# after one line end where the output ended without one, and no empty line.
SCREEN_AFTER_THE_KEY = {
    "after the sums": ("printf '1 1 5' | tallygrid", b"", b"sum of 1  columb = 5\r\nnext\r\n"),
    "after a verdict": ("printf 100 | totalverdict", b"", b"\r\nExcellent\r\nnext\r\n"),
    "after a listing, ended": ("printf '1 1 5' | gridecho", b"", b"\r\n5\t\r\nnext\r\n"),
    "after no verdict, ended": ("printf 5 | totalverdict", b"", b"enter total \r\nnext\r\n"),
    "after a refusal": ("echo x | totalverdict", b"", b'found "x"\r\nnext\r\n'),
    "after a refusal said elsewhere": ("echo x | tallygrid 2>/dev/null", b"", b"Enter the order of matrix \r\nnext\r\n"),
    "after typing with no Enter": ("totalverdict", b"5\x04\x04", b"enter total \r\n5\r\nnext\r\n"),
}


@pytest.mark.parametrize("script, typed, screen", SCREEN_AFTER_THE_KEY.values(), ids=SCREEN_AFTER_THE_KEY.keys())
def test_the_shell_writes_on_a_line_of_its_own_after_the_pause(script, typed, screen):
    child = spawn_shell(f"{script}; echo next")
    if typed:
        # Typed once the prompt is there, as a person would.
        child.expect_exact(b"\r\n")
        child.send(typed)
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"next\r\n")
    assert child.logfile_read.shown.endswith(screen)
    finish(child)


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
    child.send(b"k")
    assert said_status(child) == status
    child.expect(rb"leftover=(.*)\r\n")
    assert child.match.group(1) == b"b''"
    finish(child)


@pytest.mark.parametrize("sighup, outcome", [("default", (None, signal.SIGHUP)), ("ignored", (0, None))])
def test_hang_up_ends_the_wait_at_once(sighup, outcome):
    argv = command("totalverdict")

    def attempt():
        pid, master = os.forkpty()
        if pid == 0:
            # The child never returns into the test runner, whatever happens.
            try:
                if sighup == "ignored":
                    signal.signal(signal.SIGHUP, signal.SIG_IGN)
                os.execv(argv[0], argv)
            finally:
                os._exit(127)
        os.write(master, b"5\n")
        wait_until(lambda: not is_canonical(master), "the closing pause (the terminal not canonical)", master)
        try:
            # Looked at, not reaped, until it has ended or the wait runs out.
            least, most = how_long(
                lambda: os.close(master),
                lambda: os.waitid(os.P_PID, pid, os.WEXITED | os.WNOHANG | os.WNOWAIT),
                "the program to end, its terminal gone",
            )
        finally:
            # An ended program is not touched by this; one that still waits
            # must not outlive the test.
            os.kill(pid, signal.SIGKILL)
            status = os.waitpid(pid, 0)[1]
        got = (os.WEXITSTATUS(status), None) if os.WIFEXITED(status) else (None, os.WTERMSIG(status))
        return got, within(1, least, most, "ending once the terminal hung up")

    assert on_time(attempt) == outcome


def test_started_in_the_background_it_is_stopped_at_the_pause_until_fg():
    child = spawn_job_shell()
    found = modes(child)
    child.sendline(f"printf '1 1 5' | {shell_command('gridecho')} &".encode())
    child.expect_exact(b"The Entered matrix is:-\r\n\r\n")
    # The terminal stops it when it reads the key, and it leaves the
    # terminal alone.
    wait_until_job_stopped(child)
    assert modes(child) == found
    assert resume_and_answer(child, b"m") == ord("m")


@pytest.mark.parametrize("sent", ["&", "Ctrl+Z, bg"])
@pytest.mark.parametrize("shell", ["dash", "bash"])
def test_pause_in_the_background_with_sigttin_ignored_waits_for_fg(shell, sent, tmp_path):
    # Nothing stops it there: it must neither take the failed read for a
    # hang-up nor touch the terminal, and wait for fg all the same.
    child = spawn_job_shell() if shell == "dash" else spawn_bash(tmp_path)
    found = modes(child)
    started = f"printf 100 | {IGNORING} SIGTTIN {shell_command('totalverdict')}"
    if sent == "&":
        child.sendline(f"{started} &".encode())
        child.expect_exact(b"Excellent")
    else:
        child.sendline(started.encode())
        child.expect_exact(b"Excellent")
        wait_for_pause(child)
        stop(child)
        child.sendline(b"bg")
    program = job_pid(child, "totalverdict")
    time.sleep(QUIET_TIME)
    assert Path(f"/proc/{program}").exists() and not is_stopped(program)
    # In step with the shell, at its prompt, before fg is typed.
    in_step(child)
    assert modes(child) == found
    assert resume_and_answer(child, b"m") == ord("m")


def test_wait_begun_in_the_background_gives_back_the_modes_of_the_foreground():
    # At its prompt bash's line editor holds the terminal in a mode of its
    # own (-icanon -echo): the modes of the background, not the user's.
    child = spawn(["bash", "--norc", "--noprofile", "-i"], env=dict(os.environ, PS1="$ ", INPUTRC="/dev/null"))
    child.expect_exact(b"$ ")
    job = f"printf 5 | {shell_command('totalverdict')}; stty -a | tr ' ' '\\n' | grep -x -e -icanon -e icanon -e -echo -e echo"
    child.sendline(f"{{ {job}; }} &".encode())
    wait_until_job_stopped(child)
    child.sendline(b"fg")
    # What fg shows comes once bash has put its own modes back.
    child.expect_exact(b"grep -x")
    wait_for_pause(child)
    child.send(b"m")
    # The rest of the job sees the terminal as the user has it.
    child.expect(rb"(-?icanon)\r\n(-?echo)\r\n")
    assert child.match.groups() == (b"icanon", b"echo")
    child.sendline(b"exit")
    finish(child)


def test_ctrl_z_without_job_control_leaves_the_wait_as_it_was():
    # Started straight on its terminal with no shell around it, the program
    # cannot be stopped: Ctrl+Z must not leave it waiting in cooked mode.
    child = spawn_program("totalverdict")
    child.send(b"5\r")
    wait_for_pause(child)
    child.send(b"\x1a")
    with pytest.raises(pexpect.TIMEOUT):
        child.expect(pexpect.EOF, timeout=0.5)
    assert is_raw(child)
    child.send(b"n")
    assert finish(child) == (ord("n"), None)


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


@pytest.mark.parametrize("key, screen", SCREEN_AFTER_A_SIGNAL_KEY.values(), ids=SCREEN_AFTER_A_SIGNAL_KEY.keys())
def test_shell_words_after_a_key_that_ends_the_program_start_a_line_of_their_own(key, screen, tmp_path):
    child = spawn_bash(tmp_path)
    child.sendline(f"printf '1 5 0 0 0 0 0' | {shell_command('tallygrid')}".encode())
    # bash's own mode looks like the pause's: the output shows first.
    child.expect_exact(b"sum of 5  columb = 0")
    wait_for_pause(child)
    if isinstance(key, bytes):
        child.send(key)
    else:
        os.kill(job_pid(child, "tallygrid"), key)
    child.expect_exact(b"$ ")
    # Lines of their own, one after the other; qemu-user says a line of its
    # own between them.
    lines = [line for line in child.logfile_read.shown.split(b"\r\n") if not line.startswith(b"qemu: ")]
    assert any(lines[k : k + 2] == screen for k in range(len(lines))), lines
    child.sendline(b"exit")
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


def test_modes_after_an_unseen_stop_fg_and_the_key_are_the_users():
    # SIGSTOP leaves the terminal in the pause's mode, which the program must
    # not take for the user's when it comes back.
    child, found = job_at_the_pause()
    program = job_pid(child, "totalverdict")
    stop(child, program)
    # Enter still comes as a carriage return: the line ends in \n. The
    # terminal stays raw, so the shell reads what has come at once: the key
    # goes only once fg has named the job it brings back, and the job runs.
    child.send(b"fg\n")
    child.expect_exact(b"totalverdict\r\n")
    wait_until(lambda: not is_stopped(program), "the program continued", child)
    child.send(b"j")
    child.expect_exact(b"$ ")
    assert modes(child) == found
    child.sendline(b"exit")
    finish(child)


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


def fg_after_starting_in_the_background(child):
    child.sendline(f"printf 100 | {shell_command('totalverdict')} &".encode())
    child.expect_exact(b"Excellent")
    wait_until_job_stopped(child)


def fg_after_an_unseen_stop_a_reset_and_bg(child):
    child.sendline(f"printf 100 | {shell_command('totalverdict')}".encode())
    wait_for_pause(child)
    stop_unseen_mend_and_bg(child)


@pytest.mark.parametrize(
    "bring_about", [fg_after_starting_in_the_background, fg_after_an_unseen_stop_a_reset_and_bg],
    ids=["started with &", "stopped unseen, stty sane, bg"],
)
def test_fg_has_ended_the_line_so_the_key_adds_no_empty_one(bring_about):
    child = spawn_job_shell()
    bring_about(child)
    answer_after_fg_ended_the_line(child)


def totalverdict_behind_strace(injection):
    """totalverdict at its prompt, behind strace doing `injection`."""
    child = behind_strace("totalverdict", injection)
    child.expect_exact(b"enter total \r\n")
    return child


def test_signal_during_the_drop_leaves_the_terminal_canonical():
    # After a mistake the terminal is out of line mode until it has been
    # quiet for a second; a signal meanwhile ends the program with the
    # user's modes back.
    child = spawn_program("totalverdict")
    child.expect_exact(b"enter total \r\n")
    child.send(b"x\r12")
    wait_until(lambda: not is_canonical(child), "the line mode off for the drop", child)
    child.kill(signal.SIGINT)
    assert finish(child) == (None, signal.SIGINT)
    assert is_canonical(child)


@widened_by_strace
def test_typing_as_the_drop_ends_is_dropped_not_glued_to_the_answer():
    # strace holds each call on the terminal's modes a while, so that typing
    # lands after the drop's last read, as the mode goes back: it goes with
    # the mode, and the answer typed after the question is read as typed.
    child = totalverdict_behind_strace("ioctl:delay_enter=300000")
    child.send(b"x\r")
    child.expect_exact(b'totalverdict: expected an integer for the total, found "x"\r\n')
    program = descendant(child.pid)
    wait_until(lambda: giving_back_the_modes_dropping_input(program), "the drop giving the terminal back", child)
    child.send(b"1")
    child.expect_exact(b"totalverdict: go on from the total: ")
    child.send(b"00\r")
    child.expect_exact(b"Fail")
    wait_for_pause(child)
    child.send(b"k")
    finish(child)


@widened_by_strace
def test_answer_typed_as_the_prompt_shows_is_echoed_after_it():
    # strace holds each call on the terminal a while, the look at what
    # typing waits among them, so that the answer comes as soon as the
    # prompt shows: that look comes before the prompt goes, and the mistake
    # gets no empty line.
    child = behind_strace("tallygrid", "ioctl:delay_enter=300000")
    child.expect_exact(b"Enter the order of matrix ")
    child.send(b"x\r")
    child.expect_exact(b'x\r\ntallygrid: expected an integer for the row count, found "x"\r\n')
    child.expect_exact(b"go on from the row count: ")
    child.send(b"1 1 5\r")
    wait_for_pause(child)
    child.send(b"k")
    finish(child)


def attach_strace(pid, injection):
    """strace attached to the running process `pid` from outside its job,
    so that Ctrl+Z stops the program, not strace; doing `injection`."""
    tracer = subprocess.Popen(
        ["strace", "-o", "/dev/null", "-e", f"inject={injection}", "-p", str(pid)],
        stderr=subprocess.DEVNULL,
        start_new_session=True,
    )
    wait_until(lambda: is_traced(pid), "strace to attach")
    return tracer


@widened_by_strace
def test_second_ctrl_z_as_fg_takes_the_terminal_waits_for_it_to_be_given_back():
    # strace holds each call on the terminal's modes a while, so that Ctrl+Z
    # comes while the program takes the terminal again after fg: held until
    # then, it stops the program with the user's modes, not its own.
    child = spawn_job_shell()
    child.sendline(f"printf 100 | {shell_command('totalverdict')}".encode())
    wait_for_pause(child)
    tracer = attach_strace(job_pid(child, "totalverdict"), "ioctl:delay_enter=300000")
    try:
        stop(child)
        child.sendline(b"fg")
        wait_until(lambda: is_raw(child), "the program taking the terminal again", child)
        stop(child)
        assert is_canonical(child)
    finally:
        tracer.terminate()
        tracer.wait(timeout=PATIENCE)
    assert resume_and_answer(child, b"m") == ord("m")


def stopped_during_the_drop(child, ignored=""):
    """totalverdict under a job-control shell, started with the signals
    `ignored`, stopped by Ctrl+Z in the drop after a mistake; the shell at
    its prompt. Returns the program's process."""
    pasting_in_the_drop(child, ignored)
    program = job_pid(child, "totalverdict")
    stop(child)
    wait_until(lambda: stopped_for_good(program), "the program stopped by Ctrl+Z", child)
    return program


def brought_back_it_asks_and_goes_on(child):
    assert b"dropped" not in child.logfile_read.shown
    child.sendline(b"fg")
    child.expect_exact(b"totalverdict: what followed was dropped; go on from the total: ")
    child.send(b"100\r")
    child.expect_exact(b"Excellent")
    wait_for_pause(child)
    assert resume_and_answer(child, b"j", resumed=True) == ord("j")


def pasting_at_the_pause(child):
    """Starts totalverdict under `child`'s shell and brings it to its pause,
    waiting out the second of a paste it has begun to read. Returns when the
    paste's last byte was sent."""
    at_the_pause(child)
    return paste_read_at_the_pause(child, job_pid(child, "totalverdict"))


def paste_read_at_the_pause(child, program):
    """Sends a piece of a paste to the `program` at its pause, and waits
    until it has read it and waits out the paste's second. Returns when the
    piece was sent."""
    piece = b"1 2 3\r4 5 6\r"
    read_before = bytes_read(program)
    sent = time.monotonic()
    child.send(piece)
    # Unread, the piece would be the terminal's to discard at a signal key,
    # and the pause would not know of a paste.
    wait_until(
        lambda: bytes_read(program) >= read_before + len(piece) and in_a_timed_wait(program),
        "the pause waiting out the paste's second",
        child,
    )
    return sent


def brought_back_the_pause_waits_for_its_key(child):
    child.sendline(b"fg")
    wait_for_pause(child)
    time.sleep(QUIET_TIME + 0.1)
    assert resume_and_answer(child, b"k", resumed=True) == ord("k")


def pasting_in_the_drop(child, ignored=""):
    """Starts totalverdict under `child`'s shell, with the signals `ignored`,
    and brings it to the drop after a mistake, waiting out the second of what
    was typed. Returns when the last of it was sent."""
    started = shell_command("totalverdict")
    child.sendline((f"{IGNORING} {shlex.quote(ignored)} {started}" if ignored else started).encode())
    child.expect_exact(b"enter total \r\n")
    # What follows the mistake on its line is dropped for certain; a line the
    # drop has not read yet when a signal key comes is discarded by the
    # terminal.
    child.send(b"x 1\r")
    program = job_pid(child, "totalverdict")
    sent = [time.monotonic()]

    def dropping():
        # Lines keep coming, so that the drop goes on until it is seen.
        sent.append(time.monotonic())
        child.send(b"2\r")
        return in_a_timed_wait(program)

    wait_until(dropping, "the drop after the mistake", child, every=0.05)
    return sent[-1]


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


def test_sigterm_while_a_signal_key_waits_for_the_paste_to_end_ends_it_at_once():
    # Ctrl+C inside a paste waits a second for its end; a signal from
    # another program does not wait with it, and ends the program by
    # itself, the modes as they were before it started.
    def attempt():
        child = spawn_program("totalverdict")
        found = modes(child)
        child.send(b"5\r")
        wait_for_pause(child)
        paste_read_at_the_pause(child, child.pid)
        child.send(b"\x03")
        key_sent = time.monotonic()
        time.sleep(0.1)
        key_waiting = time.monotonic() - key_sent
        least, most = how_long(lambda: child.kill(signal.SIGTERM), lambda: not child.isalive(), "the program to end", child)
        outcome = finish(child), modes(child) == found
        missed = ran_late("the wait from Ctrl+C to SIGTERM", key_waiting, 0.1, QUIET_TIME / 2)
        return outcome, missed or within(0.3, least, most, "ending by SIGTERM")

    assert on_time(attempt) == ((None, signal.SIGTERM), True)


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


# Signals the program may have inherited ignored, from a parent that
# ignores them: in the background it must still leave the terminal alone.
IGNORED_AT_START = {
    "none": "",
    "SIGTTOU": "SIGTTOU",
    "SIGTTIN and SIGTTOU": "SIGTTIN SIGTTOU",
    "SIGTTIN held": "held:SIGTTIN",
}


@pytest.mark.parametrize("ignored", IGNORED_AT_START.values(), ids=IGNORED_AT_START.keys())
def test_ctrl_z_during_the_drop_then_bg_leaves_the_shell_its_line_and_says_nothing_until_fg(ignored):
    child = spawn_job_shell()
    program = stopped_during_the_drop(child, ignored)
    stopped_by_ctrl_z = times_taken_off_the_processor(program)
    # Half a command typed at the shell's prompt while the drop goes on in
    # the background: the program must neither take it nor switch the line
    # mode under it, nor write its question there.
    child.send(b"bg\recho halx")
    if "SIGTTIN" in ignored:
        # Nothing can stop it: it looks again a little later, and again,
        # for longer than its quiet time, taking next to no processor time.
        used = processor_time(program)
        time.sleep(QUIET_TIME + 0.5)
        assert processor_time(program) - used < 0.1
    else:
        # Continued by bg, the drop stops again, as a program that reads the
        # terminal from the background does.
        wait_until(
            lambda: stopped_for_good(program) and times_taken_off_the_processor(program) > stopped_by_ctrl_z,
            "the program continued by bg and stopped again in the background",
            child,
        )
    # The shell's line is still its own to edit.
    child.send(b"\x7ff\r")
    child.expect_exact(b"half\r\n")
    child.expect_exact(b"$ ")
    brought_back_it_asks_and_goes_on(child)


def test_a_command_line_waiting_while_the_drop_goes_on_in_the_background_is_the_shells():
    # While the shell runs a command, the next one is typed ahead: the
    # terminal holds a whole line that the shell is not reading yet, and the
    # drop, sent on with bg, finds the terminal ready. It must not take the
    # line, nor, once brought back, wait for another line in its stead: it
    # asks.
    child = spawn_job_shell()
    stopped_during_the_drop(child)
    child.send(b"bg\rsleep 1\recho after\r")
    child.expect_exact(b"$ after\r\n")
    child.expect_exact(b"$ ")
    if not EMULATOR:
        # The drop went as far as a read, which the terminal stopped (an
        # emulator stops itself otherwise, and the shell says "signal").
        assert b"Stopped (tty input)" in child.logfile_read.shown
    brought_back_it_asks_and_goes_on(child)
