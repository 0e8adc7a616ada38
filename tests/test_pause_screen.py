"""What the screen shows around the closing pause: the prompts before the
program waits, a refusal kept in view until a key, output that is not on
the terminal and so not paused, and the shell's words after the key, a
signal key, Ctrl+Z or fg each starting a line of their own."""

import os
import termios

import pexpect
import pytest

from cases import SCREEN_AFTER_A_SIGNAL_KEY
from conftest import (
    behind_strace,
    finish,
    is_raw,
    modes,
    shell_command,
    spawn_bash,
    spawn_job_shell,
    spawn_program,
    spawn_shell,
    wait_for_line_mode,
    wait_for_pause,
    widened_by_strace,
)
from jobs import (
    SAY_STATUS,
    job_at_the_pause,
    job_pid,
    stop,
    stop_unseen_mend_and_bg,
    wait_until_job_stopped,
)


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
    wait_for_line_mode(child)
    child.send(b"1 1 5\r")
    wait_for_pause(child)
    child.send(b"k")
    finish(child)
