"""The closing pause under a shell's job control: Ctrl+Z, bg and fg, stops
that cannot be caught, the pause begun or continued in the background
(SIGTTIN and SIGTTOU inherited ignored too), and the terminal's modes the
shell and the program leave each other."""

import os
import signal
import subprocess
import termios
import time
from pathlib import Path

import pexpect
import pytest

from cases import QUIET_TIME
from conftest import (
    EMULATOR,
    PATIENCE,
    finish,
    is_canonical,
    is_raw,
    modes,
    shell_command,
    spawn,
    spawn_bash,
    spawn_job_shell,
    spawn_program,
    wait_for_pause,
    wait_until,
    widened_by_strace,
)
from jobs import (
    IGNORING,
    brought_back_it_asks_and_goes_on,
    in_step,
    is_stopped,
    is_traced,
    job_at_the_pause,
    job_pid,
    pasting_in_the_drop,
    processor_time,
    resume_and_answer,
    shell_terminal_modes,
    stop,
    stop_unseen_mend_and_bg,
    stopped_for_good,
    times_taken_off_the_processor,
    wait_until_job_stopped,
)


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


# Stopped by Ctrl+Z, or unseen by SIGSTOP, which leaves the program's mode
# to the shell: what the user changes meanwhile is what the key gives back.
CHANGED_WHILE_STOPPED = {
    "Ctrl+Z, stty -ixon": (False, "-ixon"),
    "unseen, stty intr ^X": (True, "intr ^X"),
    "unseen, stty icanon echo": (True, "icanon echo"),
}


@pytest.mark.parametrize("unseen, change", CHANGED_WHILE_STOPPED.values(), ids=CHANGED_WHILE_STOPPED.keys())
def test_modes_changed_while_stopped_are_the_ones_given_back(unseen, change):
    child, found = job_at_the_pause()
    stop(child, job_pid(child, "totalverdict") if unseen else None)
    child.sendline(f"stty {change}".encode())
    child.expect_exact(b"$ ")
    changed = modes(child)
    assert changed != found
    assert resume_and_answer(child, b"j") == ord("j")
    assert modes(child) == changed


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


# What ends the job stopped unseen and sent to the background: a signal in
# the background, a fault there, and a fault that comes as fg brings it back,
# before it has taken the terminal again.
ENDED_IN_THE_BACKGROUND = {
    "SIGTERM": "kill %1; kill -CONT %1; wait",
    "a fault": "kill -SEGV %1; kill -CONT %1; wait",
    "a fault as fg brings it back": "kill -SEGV %1; fg",
}


@pytest.mark.parametrize("ending", ENDED_IN_THE_BACKGROUND.values(), ids=ENDED_IN_THE_BACKGROUND.keys())
def test_stopped_unseen_then_sent_to_the_background_it_leaves_the_shell_its_modes(ending):
    child, _ = job_at_the_pause()
    stop_unseen_mend_and_bg(child)
    # Modes of the shell's own, as a line editor keeps them, which the
    # program must not overwrite when a signal ends it in the background.
    child.sendline(b"stty -echo")
    child.expect_exact(b"$ ")
    child.sendline(ending.encode())
    child.expect_exact(b"$ ")
    assert shell_terminal_modes(child) == (b"icanon", b"-echo")
    child.sendline(b"exit")
    finish(child)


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
    # With SIGTTIN ignored it looks every 100 ms whether it is back: a key
    # typed before it has taken the terminal again was typed ahead.
    child.sendline(b"fg")
    wait_for_pause(child)
    time.sleep(0.2)
    assert resume_and_answer(child, b"m", resumed=True) == ord("m")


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
    if child.expect_exact([b"$ ", pexpect.TIMEOUT], timeout=QUIET_TIME + 0.5) == 1:
        # It came before the pause had taken the terminal again (an emulator
        # is slow to): it began a paste, and a key after the quiet answers.
        child.send(b"j")
        child.expect_exact(b"$ ")
    assert modes(child) == found
    child.sendline(b"exit")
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
