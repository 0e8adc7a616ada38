"""Signals at the closing pause and in the drop after a mistake: every
signal that ends a program or stops it by default, signals inherited
ignored, a hang-up, a window resize, and SIGTERM behind a waiting Ctrl+C;
the terminal given back as the user had it."""

import os
import signal
import time

import pexpect
import pytest

from cases import QUIET_TIME
from conftest import (
    EMULATOR,
    command,
    finish,
    how_long,
    is_canonical,
    is_raw,
    modes,
    on_time,
    ran_late,
    spawn_program,
    spawn_shell,
    wait_for_pause,
    wait_until,
    within,
)
from jobs import (
    SAY_STATUS,
    default_actions,
    ignored_signals,
    job_at_the_pause,
    job_pid,
    paste_read_at_the_pause,
    resume_and_answer,
    signal_name,
)


# Output that ended its line, and output that did not: a new size of the
# window neither ends the wait nor writes anything, not even a line end.
RESIZED = {"after a line end": ("gridecho", b"0 0\r", b"is:-\r\n\r\n"), "in mid-line": ("totalverdict", b"100\r", b"Excellent")}


@pytest.mark.parametrize("name, typed, shown", RESIZED.values(), ids=RESIZED.keys())
def test_window_resize_does_not_end_the_wait(name, typed, shown):
    child = spawn_program(name)
    child.send(typed)
    child.expect_exact(shown)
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
