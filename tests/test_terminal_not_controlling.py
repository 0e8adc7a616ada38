"""A terminal a person types at that is not the program's controlling
terminal: started by `setsid -w` or `su -c`, which give the command a
session of its own, the program still has standard input's terminal to
drop a paste on and to pause at. Nothing of a paste reaches the calling
shell, a mistake is asked again, and the pause waits for its key."""

import os
import shlex
import shutil
import subprocess
import time

import pexpect
import pytest

from cases import QUIET_TIME
from conftest import (
    command,
    finish,
    shell_command,
    spawn_job_shell,
    wait_for_line_mode,
    wait_for_pause,
)
from jobs import SAY_STATUS, resume_and_answer, said_status


def su_is_there():
    """su can run the programs as nobody: the tests run as root, the user
    exists, and it may run what the build made."""
    if os.geteuid() != 0 or shutil.which("su") is None:
        return "su to another user needs root"
    program = command("gridecho")[-1]
    check = subprocess.run(["su", "nobody", "-s", "/bin/sh", "-c", f"test -x {shlex.quote(program)}"], capture_output=True)
    return None if check.returncode == 0 else f"nobody cannot run {program}"


LAUNCHERS = {
    "setsid -w": (lambda program: f"setsid -w {program}", None),
    "su nobody -c": (lambda program: f"su nobody -s /bin/sh -c {shlex.quote(program)}", su_is_there),
}


def launched(launcher, name, tmp_path):
    """An interactive shell in `tmp_path` that has started `name` through
    the launcher."""
    launch, needs = LAUNCHERS[launcher]
    if needs is not None and (missing := needs()) is not None:
        pytest.skip(missing)
    child = spawn_job_shell()
    child.sendline(f"cd {tmp_path}".encode())
    child.expect_exact(b"$ ")
    child.sendline(launch(shell_command(name)).encode())
    return child


def answered(child, key):
    """The pause waits, answered by `key`: the status the shell reports."""
    wait_for_pause(child)
    return resume_and_answer(child, key, resumed=True)


@pytest.mark.parametrize("launcher", LAUNCHERS.keys())
def test_mistake_in_a_paste_is_asked_again_and_nothing_reaches_the_calling_shell(launcher, tmp_path):
    child = launched(launcher, "gridecho", tmp_path)
    child.expect_exact(b"Enter the no. of column\r\n")
    child.send(b"2\r2\r1 x\rtouch ran\r3 4\r")
    child.expect_exact(b"gridecho: the whole line and more were dropped; go on from column 1, row 1: ")
    wait_for_line_mode(child)
    child.send(b"1 2\r3 4\r")
    child.expect_exact(b"The Entered matrix is:-\r\n\r\n1\t2\t\r\n3\t4\t\r\n")
    assert answered(child, b"k") == ord("k")
    assert not (tmp_path / "ran").exists()
    assert b"not found" not in child.logfile_read.shown


# Alike in shape with the test above, as two sessions at a terminal are;
# each is written out whole, so that it reads as the session it is.
@pytest.mark.parametrize("launcher", LAUNCHERS.keys())
def test_paste_longer_than_the_dialogue_stays_at_the_pause(launcher, tmp_path):
    child = launched(launcher, "totalverdict", tmp_path)
    child.expect_exact(b"enter total \r\n")
    child.send(b"100\rtouch ran\r")
    child.expect_exact(b"Excellent")
    # The rest of the paste went at the pause, which still waits.
    with pytest.raises(pexpect.TIMEOUT):
        child.expect_exact(b"$ ", timeout=QUIET_TIME)
    time.sleep(0.2)
    assert answered(child, b"k") == ord("k")
    assert not (tmp_path / "ran").exists()
    # The shell's prompt starts a line of its own after the verdict.
    assert b"Excellent\r\n" in child.logfile_read.shown


# Where the terminal is not the program's controlling one, the terminal
# would send its signal keys to whoever started the program: at the pause
# the program reads Ctrl+C and Ctrl+\ itself and ends by them, and Ctrl+Z,
# whose stop nobody could undo there, is a key like any other. `setsid -w`
# gives the number of the signal that ended its command as its status.
NOT_CONTROLLING_KEYS = {"Ctrl+C": (b"\x03", 2), "Ctrl+\\": (b"\x1c", 3), "Ctrl+Z": (b"\x1a", 26)}


@pytest.mark.parametrize("key, status", NOT_CONTROLLING_KEYS.values(), ids=NOT_CONTROLLING_KEYS.keys())
def test_signal_keys_at_the_pause_reach_the_program(key, status, tmp_path):
    child = spawn_job_shell()
    child.sendline(f"setsid -w {shell_command('totalverdict')}; {SAY_STATUS}".encode())
    child.expect_exact(b"enter total \r\n")
    child.send(b"100\r")
    child.expect_exact(b"Excellent")
    wait_for_pause(child)
    child.send(key)
    assert said_status(child) == status
    child.sendline(b"exit")
    finish(child)
