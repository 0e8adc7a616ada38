"""Runs the built programs as a user would: from a pipe with no terminal at
all, or on a pseudo-terminal with keys typed one by one."""

import os
import resource
import shlex
import shutil
import signal
import subprocess
import sys
import termios
import time
from pathlib import Path

import pexpect
import pytest

ROOT = Path(__file__).resolve().parent.parent
PROGRAM_DIR = Path(os.environ.get("PROGRAM_DIR", ROOT / "build" / "release"))
PROGRAMS = ("tallygrid", "gridecho", "totalverdict")
LEFTOVER = Path(__file__).resolve().parent / "leftover.py"

# Long enough for a loaded machine; a program that outlives it has hung.
PATIENCE = 20

# Generated cases come from a fixed seed, so that a failure repeats.
PROPERTY_SEED = int(os.environ.get("PROPERTY_SEED", "20261215"))


# A build for another processor names the emulator that runs its programs.
EMULATOR = shlex.split(os.environ.get("PROGRAM_EMULATOR", ""))


def command(name):
    """How to start a program: its path, behind the build's emulator if any.
    Every test starts the programs through this. The emulator is given by
    its full path, as os.execv and other callers that do not search PATH
    need it."""
    path = PROGRAM_DIR / name
    if not path.exists():
        pytest.fail(f"{path} is not built")
    if not EMULATOR:
        return [str(path)]
    emulator = shutil.which(EMULATOR[0])
    if emulator is None:
        pytest.fail(f"the emulator {EMULATOR[0]} that runs {path} is not installed")
    return [emulator, *EMULATOR[1:], str(path)]


def shell_command(name):
    return shlex.join(command(name))


def run_piped(name, stdin=b"", args=(), **kwargs):
    """Runs a program with standard input from bytes and no controlling
    terminal, as under cron or CI, so the closing pause must not wait."""
    options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **kwargs}
    return subprocess.run([*command(name), *args], input=stdin, start_new_session=True, timeout=PATIENCE, **options)


def as_a_user_starts_it():
    """Runs in the child before the command. Python ignores SIGPIPE and
    SIGXFSZ, and a child would inherit that; a user's shell leaves them at
    their defaults. A program ended by SIGQUIT leaves no core file behind."""
    for default in (signal.SIGPIPE, signal.SIGXFSZ):
        signal.signal(default, signal.SIG_DFL)
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class RecentScreen:
    """What a pseudo-terminal showed last, kept for the report of a test
    that fails, so that it can be read without running the test again."""

    KEPT = 3000

    def __init__(self):
        self.shown = bytearray()

    def write(self, data):
        self.shown += data
        del self.shown[: -self.KEPT]

    def flush(self):
        pass


SPAWNED = []


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    report = (yield).get_result()
    if report.failed:
        for number, child in enumerate(SPAWNED, 1):
            report.sections.append((f"recent screen of terminal {number}", child.logfile_read.shown.decode(errors="replace")))
    if report.when == "teardown":
        SPAWNED.clear()


def spawn(argv, env=None):
    """Starts a command on a fresh pseudo-terminal of 80 x 24, as a user's
    shell would."""
    child = pexpect.spawn(
        argv[0], argv[1:], timeout=PATIENCE, dimensions=(24, 80), env=env, preexec_fn=as_a_user_starts_it
    )
    child.logfile_read = RecentScreen()
    SPAWNED.append(child)
    child.delayafterclose = 0.05
    child.delayafterterminate = 0.05
    return child


def spawn_program(name):
    return spawn(command(name))


# dash by name, whichever shell /bin/sh is: it edits no lines and keeps no
# terminal modes of its own for a stopped job, so what the shell shows is
# what the program left.
DASH = shutil.which("dash") or "dash"


def spawn_shell(script, **variables):
    """Runs a shell script on a pseudo-terminal, where the three programs are
    commands by their names, `$LEFTOVER` reports what input the terminal
    still holds, and `variables` are set in the environment."""
    functions = "".join(f'{name}() {{ {shell_command(name)} "$@"; }}\n' for name in PROGRAMS)
    env = dict(os.environ, LEFTOVER=f"{sys.executable} {LEFTOVER}", **variables)
    return spawn([DASH, "-c", functions + script], env=env)


def spawn_job_shell():
    """An interactive shell with job control, at its prompt."""
    child = spawn([DASH, "-i"], env=dict(os.environ, PS1="$ ", ENV="/dev/null"))
    child.expect_exact(b"$ ")
    return child


def modes(child):
    """The terminal's modes as the program sees them (on Linux the master
    side of a pseudo-terminal reports its slave's)."""
    return termios.tcgetattr(child.child_fd)


def is_raw(child):
    lflag = modes(child)[3]
    return not lflag & termios.ICANON and not lflag & termios.ECHO


def wait_until(condition):
    deadline = time.monotonic() + PATIENCE
    while not condition():
        if time.monotonic() > deadline:
            pytest.fail("the program never reached the expected state")
        time.sleep(0.01)


def wait_for_pause(child):
    """Waits until the program sits in its closing pause, in raw mode."""
    wait_until(lambda: is_raw(child))
    assert child.isalive()


def finish(child):
    """Waits for the end and returns (exit status, terminating signal)."""
    child.expect(pexpect.EOF)
    child.wait()
    return child.exitstatus, child.signalstatus
