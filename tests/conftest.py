"""Runs the built programs as a user would: from a pipe with no terminal at
all, or on a pseudo-terminal with keys typed one by one."""

import contextlib
import math
import os
import re
import resource
import select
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
# A Windows build's programs, NAME.exe, run under Wine: CTest names its
# loader in WINE.
WINE = os.environ.get("WINE", "")
PROGRAM_SUFFIX = ".exe" if WINE else ""


def project_version():
    """The version the build was made with, which the programs and the
    packages must carry: given by CTest, or read from the build's cache when
    pytest runs on its own. Asked by the tests that need it, so that the
    rest collect and run without a build's cache."""
    if "PROJECT_VERSION" in os.environ:
        return os.environ["PROJECT_VERSION"]
    cache = PROGRAM_DIR / "CMakeCache.txt"
    found = re.search(r"^CMAKE_PROJECT_VERSION:STATIC=(.+)$", cache.read_text(), re.M) if cache.exists() else None
    if found is None:
        pytest.fail(f"no version: PROJECT_VERSION is not set and {cache} does not name one")
    return found[1]


LEFTOVER = Path(__file__).resolve().parent / "leftover.py"

# How long a test waits for a state of a program it drives (a prompt, the
# pause's raw mode, the end) before calling it never reached. A wait ends as
# soon as its state comes, so this costs time only when a test fails. With
# two CPU-bound processes beside the tests on two cores, the longest wait,
# natively or under qemu-user, was half a second. Under Wine each came within
# a second too, but Wine's console was seen to take more than 20 s to start
# on a machine busy with other builds and tests: there it is six times that.
PATIENCE = 120 if WINE else 20

# Generated cases come from a fixed seed, so that a failure repeats.
PROPERTY_SEED = int(os.environ.get("PROPERTY_SEED", "20261215"))


# A build for another processor names the emulator that runs its programs;
# a Windows build's programs run under Wine, whose loader is theirs.
EMULATOR = [WINE] if WINE else shlex.split(os.environ.get("PROGRAM_EMULATOR", ""))


def command(name):
    """How to start a program: its path, behind the build's emulator if any.
    Every test starts the programs through this. The emulator is given by
    its full path, as os.execv and other callers that do not search PATH
    need it."""
    path = PROGRAM_DIR / f"{name}{PROGRAM_SUFFIX}"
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
    terminal, as under cron or CI, so the closing pause must not wait; under
    Wine, the program has no console then. Wine was once seen, on a busy
    machine, to end such a run with status 1 before the program said a
    word, on its output or in a message of its own: that run is Wine's, not
    the program's, and is made again, twice at most."""
    options = {"stdout": subprocess.PIPE, "stderr": subprocess.PIPE, **kwargs}
    for _ in range(3 if WINE else 1):
        result = subprocess.run([*command(name), *args], input=stdin, start_new_session=True, timeout=PATIENCE, **options)
        if not WINE or result.returncode == 0 or result.stdout or (result.stderr or b"").startswith(f"{name}: ".encode()):
            return result
    pytest.fail(f"Wine never ran {name} from a pipe: status {result.returncode}, {result.stderr!r}")


def as_written(text):
    """Text as a program writes it: on Windows, whose standard output and
    error are in text mode, each line end as CR LF."""
    return text.replace(b"\n", b"\r\n") if WINE else text


def as_a_user_starts_it():
    """Runs in the child before the command: every signal at its default and
    none held, as a user's shell leaves them to what it starts. Python
    ignores SIGPIPE and SIGXFSZ, and a child would inherit that; a test run
    started in the background of a shell without job control inherits
    SIGINT and SIGQUIT ignored. A program ended by a signal that dumps core
    (SIGQUIT among them) leaves no core file behind."""
    for number in signal.valid_signals():
        if number not in (signal.SIGKILL, signal.SIGSTOP):
            signal.signal(number, signal.SIG_DFL)
    signal.pthread_sigmask(signal.SIG_SETMASK, [])
    resource.setrlimit(resource.RLIMIT_CORE, (0, 0))


class ScreenRecord:
    """All that a pseudo-terminal showed since it was opened. Tests look in
    it for what was shown and for what never was: kept whole, so that
    nothing such a look must see has scrolled out of it. The report of a
    test that fails gives the end of it, to be read without running the
    test again."""

    # How much of the end a report gives: some screens' worth.
    REPORTED = 4000

    def __init__(self):
        self.shown = bytearray()

    def write(self, data):
        self.shown += data

    def flush(self):
        pass

    def recent(self):
        """The end of what was shown, as text for a report."""
        text = self.shown[-self.REPORTED :].decode(errors="replace")
        earlier = len(self.shown) - self.REPORTED
        return f"[{earlier} bytes shown before these left out]\n{text}" if earlier > 0 else text


SPAWNED = []


def catch_up(child):
    """Reads what the terminal has shown and nobody has read yet, so that the
    screen in a report is the screen as it stands, not as the test last
    looked at it."""
    with contextlib.suppress(pexpect.TIMEOUT, pexpect.EOF, OSError, ValueError):
        # Bounded: a program that keeps writing must not hold up the report.
        for _ in range(64):
            child.read_nonblocking(65536, timeout=0.1)


@pytest.hookimpl(hookwrapper=True)
def pytest_runtest_makereport(item, call):
    report = (yield).get_result()
    if report.failed:
        for number, child in enumerate(SPAWNED, 1):
            catch_up(child)
            report.sections.append((f"recent screen of terminal {number}", child.logfile_read.recent()))
    if report.when == "teardown":
        SPAWNED.clear()


def pytest_terminal_summary(terminalreporter):
    """A skipped test is said where CI's output shows it: CTest reports a
    module with skips as passed, so each module's skips go to the note
    SKIP_NOTE names, which scripts/check.sh prints last."""
    if "SKIP_NOTE" not in os.environ:
        return
    note = Path(os.environ["SKIP_NOTE"])
    skipped = terminalreporter.stats.get("skipped", [])
    if not skipped:
        note.unlink(missing_ok=True)
        return
    note.parent.mkdir(parents=True, exist_ok=True)
    reasons = (
        (report.longrepr[2] if isinstance(report.longrepr, tuple) else str(report.longrepr)).removeprefix("Skipped: ")
        for report in skipped
    )
    note.write_text("".join(f"skipped {report.nodeid}: {reason}\n" for report, reason in zip(skipped, reasons)))


class NeverReached(pexpect.TIMEOUT):
    """A wait that ran out: the state waited for, and what the terminal and
    its program showed last."""

    def __init__(self, state, patience, terminal):
        super().__init__(f"waited {patience} s for {state}; last seen: {last_seen(terminal)}")


def master_fd(terminal):
    """The master side of a pseudo-terminal, from a pexpect child or as it is."""
    return terminal if isinstance(terminal, int) else terminal.child_fd


def last_seen(terminal):
    """The terminal's modes as the program left them, and whether it still
    runs. `terminal` is a pexpect child, the master side of a pseudo-terminal
    or None; the screen itself comes with the test's report."""
    if terminal is None:
        return "nothing watched"
    try:
        lflag = termios.tcgetattr(master_fd(terminal))[3]
    except (termios.error, OSError):
        seen = "the terminal gone"
    else:
        seen = "the terminal " + ("canonical" if lflag & termios.ICANON else "not canonical")
        seen += ", echo " + ("on" if lflag & termios.ECHO else "off")
    if isinstance(terminal, pexpect.spawn):
        if terminal.isalive():
            seen += ", the program running"
        else:
            seen += f", the program ended (status {terminal.exitstatus}, signal {terminal.signalstatus})"
    return seen


class Terminal(pexpect.spawn):
    """A program on a pseudo-terminal. Waiting for what it shows ends as
    soon as that shows; a wait that runs out says what it waited for and
    what it saw last."""

    def expect(self, pattern, timeout=-1, *args, **kwargs):
        with self.described(pattern, timeout):
            return super().expect(pattern, timeout, *args, **kwargs)

    def expect_exact(self, pattern_list, timeout=-1, *args, **kwargs):
        with self.described(pattern_list, timeout):
            return super().expect_exact(pattern_list, timeout, *args, **kwargs)

    @contextlib.contextmanager
    def described(self, patterns, timeout):
        try:
            yield
        except pexpect.TIMEOUT:
            if not isinstance(patterns, list):
                patterns = [patterns]
            texts = [repr(getattr(p, "pattern", p)) for p in patterns if p is not pexpect.EOF]
            states = [" or ".join(texts) + " on the screen"] if texts else []
            states += ["the end of output"] if pexpect.EOF in patterns else []
            raise NeverReached(" or ".join(states), self.timeout if timeout == -1 else timeout, self) from None


def spawn(argv, env=None, cwd=None, patience=PATIENCE):
    """Starts a command on a fresh pseudo-terminal of 80 x 24, as a user's
    shell would."""
    child = Terminal(
        argv[0], argv[1:], timeout=patience, dimensions=(24, 80), env=env, cwd=cwd, preexec_fn=as_a_user_starts_it
    )
    child.logfile_read = ScreenRecord()
    # pexpect waits 50 ms before every send() unless told not to: a test that
    # sends bytes some time apart makes the gaps it says it makes.
    child.delaybeforesend = None
    SPAWNED.append(child)
    # pexpect leaves closing to ptyprocess, whose own pauses apply: 0.1 s
    # after closing, for the kernel to say whether the child has ended, on
    # each of the hundreds of terminals a run opens. The status is asked of
    # waitpid(), which knows it at once; a child still running is ended by
    # terminate(), which has its own pauses.
    child.ptyproc.delayafterclose = 0
    child.delayafterterminate = child.ptyproc.delayafterterminate = 0.05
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


def spawn_bash(home):
    """bash as a person meets it, at its prompt: line editing on, its
    history kept (in `home`), no start-up files."""
    inputrc = home / "inputrc"
    # The prompt as it is written, with no bracketed-paste switch around it.
    inputrc.write_text("set enable-bracketed-paste off\n")
    env = dict(os.environ, PS1="$ ", INPUTRC=str(inputrc), HISTFILE=str(home / "history"), HOME=str(home))
    child = spawn(["bash", "--norc", "--noprofile", "-i"], env=env, cwd=str(home))
    child.expect_exact(b"$ ")
    # Its line editor reads keys once it has the terminal in its own mode.
    wait_until(lambda: not is_canonical(child), "bash's line editor (the terminal not canonical)", child)
    return child


def modes(child):
    """The terminal's modes as the program sees them (on Linux the master
    side of a pseudo-terminal reports its slave's)."""
    return termios.tcgetattr(child.child_fd)


def is_raw(child):
    lflag = modes(child)[3]
    return not lflag & termios.ICANON and not lflag & termios.ECHO


def wait_until(condition, state, terminal=None, patience=None, every=0.01):
    """Waits for `state`, which has come once `condition()` is true: polled
    every `every` seconds, so the wait ends as soon as it comes. `terminal`
    (a pexpect child or a terminal's master side) is described should the
    wait run out: after `patience` seconds, by default the child's own."""
    if patience is None:
        patience = terminal.timeout if isinstance(terminal, pexpect.spawn) else PATIENCE
    deadline = time.monotonic() + patience
    while not condition():
        if time.monotonic() > deadline:
            raise NeverReached(state, patience, terminal)
        time.sleep(every)


def how_long(action, condition, state, terminal=None, every=0.01):
    """Does `action()`, then waits for `state` as wait_until does. Returns
    (least, most): `state` came at least `least` and at most `most` seconds
    after the action. The two lie far apart only when the test itself ran
    late between two looks, as on a busy machine."""
    patience = terminal.timeout if isinstance(terminal, pexpect.spawn) else PATIENCE
    begun = time.monotonic()
    action()
    done = time.monotonic()
    least = 0.0
    while True:
        looked = time.monotonic()
        if condition():
            return least, time.monotonic() - begun
        # Not come by the time of this look.
        least = looked - done
        if least > patience:
            raise NeverReached(state, patience, terminal)
        time.sleep(every)


def send_as_read(child, data):
    """Types `data` as fast as the terminal takes it; fails, rather than
    waits for ever, should the program stop reading before its end.
    Returns when its first write ended and when its last one began."""
    state = f"the program to read all {len(data)} bytes typed"
    first_ended = last_begun = None

    def all_typed():
        nonlocal data, first_ended, last_begun
        select.select([], [child.child_fd], [], 0.1)
        begun = time.monotonic()
        with contextlib.suppress(BlockingIOError):
            data = data[os.write(child.child_fd, data) :]
            first_ended = first_ended or time.monotonic()
            last_begun = begun
        return not data

    os.set_blocking(child.child_fd, False)
    try:
        wait_until(all_typed, state, child, every=0)
    finally:
        os.set_blocking(child.child_fd, True)
    return first_ended, last_begun


def sent_apart(child, pieces, gap):
    """Sends each piece as fast as the terminal takes it, `gap` seconds
    after the one before has gone, as a terminal passes a paste on. Returns
    the longest time two pieces after each other can have reached the
    terminal apart, as the test measured it: from the start of the last
    write of one to the end of the first of the next."""
    longest = 0.0
    previous = None
    for piece in pieces:
        if previous is not None:
            time.sleep(max(0.0, previous + gap - time.monotonic()))
        first_ended, last_begun = send_as_read(child, piece)
        if previous is not None:
            longest = max(longest, first_ended - previous)
        previous = last_begun
    return longest


def ran_late(what, took, meant=None, before=None):
    """The one rule for telling that a test ran late, as on a busy machine,
    which is no fault of the program: `what`, made by the test or waited for
    by it, took `took` seconds as the test measured it. Meant to take
    `meant`, it may take half as long again and a tenth of a second more for
    the test's own pace; and it must take less than `before`, past which the
    program rightly acts otherwise. Returns None where the test kept to
    that, and otherwise how it ran late, for on_time."""
    allowed = math.inf if meant is None else meant * 1.5 + 0.1
    if took <= allowed and (before is None or took < before):
        return None
    said = f"{what} took {took:.3f} s"
    if meant is not None:
        said += f", meant to take {meant} s"
    if before is not None:
        said += f", with {before} s the most it could"
    return said


def on_time(attempt, tries=3):
    """For a test that bounds a time from above. `attempt()` runs the test
    once and returns (outcome, missed): `missed` is None where the test made
    the times it claims, and otherwise says how the test itself ran late
    (ran_late). Tries again then, and after `tries` such runs skips, with
    the reason: the program is not at fault for it. Returns the outcome of
    the first run on time."""
    for _ in range(tries):
        outcome, missed = attempt()
        if missed is None:
            return outcome
    pytest.skip(f"the test ran late in each of {tries} tries, the last time: {missed}")


def within(bound, least, most, what):
    """Holds a time measured by how_long to `bound`: None where it is met,
    a failure where it is missed even at the least, and otherwise (the test
    looked too late to tell) what on_time reports as missed."""
    assert least < bound, f"{what} took {least:.3f} s or more, over {bound} s"
    return ran_late(f"{what}, at least {least:.3f} s,", most, before=bound)


def is_canonical(terminal):
    return bool(termios.tcgetattr(master_fd(terminal))[3] & termios.ICANON)


def wait_for_line_mode(child):
    """Waits until the drop after a mistake has given the terminal back,
    having shown its question: typing that comes before goes with it."""
    wait_until(lambda: is_canonical(child), "the terminal given back in line mode", child)


def children(pid):
    """The processes the process `pid` has started."""
    try:
        return [int(child) for child in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def waits_for_a_key(pid):
    """Whether the process `pid`, or one it started, waits in poll() or
    select(): the pause, having read what waited as it took the terminal.
    A key that comes before that was typed ahead, and begins a paste."""
    try:
        waits_in = Path(f"/proc/{pid}/wchan").read_text()
    except OSError:
        return False
    return "poll" in waits_in or "select" in waits_in or any(map(waits_for_a_key, children(pid)))


def wait_for_pause(child):
    """Waits until the program sits in its closing pause, in raw mode."""
    wait_until(
        lambda: is_raw(child) and waits_for_a_key(child.pid),
        "the closing pause (the terminal not canonical, echo off, the program waiting)",
        child,
    )
    assert child.isalive()


def finish(child):
    """Waits for the end and returns (exit status, terminating signal)."""
    child.expect(pexpect.EOF)
    child.wait()
    return child.exitstatus, child.signalstatus


def assert_answered(name, kind, stdout, help_ends):
    """The answer to --help (kind "help") or --version, line ends as "\n",
    and nothing of the dialogue."""
    text = stdout.decode()
    if kind == "help":
        assert text.startswith(f"Usage: {name} [--help | -h | --version]\n\n")
        assert "Exit status: " in text
        assert "\n  -h, --help " in text and "\n      --version " in text
        assert text.endswith("\n\n" + help_ends.format(name=name))
    else:
        assert text.startswith(f"{name} (consoletrio) {project_version()}\n")
        assert "MIT licence" in text
    # No dialogue: none of the three programs' first prompts.
    assert not any(prompt in text for prompt in ("Enter the order", "Enter the no.", "enter total"))


def widened_by_strace(test):
    """Marks a test that runs the program behind strace, to widen a moment
    too short to hit otherwise."""
    test = pytest.mark.skipif(bool(EMULATOR), reason="strace would trace the emulator's own calls")(test)
    return pytest.mark.skipif(shutil.which("strace") is None, reason="strace, which widens the moment, is not installed")(test)


def behind_strace(name, injection):
    """A program behind strace doing `injection` (its inject= rule, such as
    a delay on some calls)."""
    return spawn(["strace", "-o", "/dev/null", "-e", f"inject={injection}", *command(name)])
