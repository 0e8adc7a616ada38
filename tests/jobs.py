"""Shells and their jobs on a pseudo-terminal, and what /proc tells of a
process under them: for the tests that stop, continue, signal and bring
back the programs as a person at a shell does, and that paste at the pause
or in the drop after a mistake."""

import contextlib
import os
import re
import select
import shlex
import signal
import sys
import termios
import time
from pathlib import Path

import pytest

from conftest import PATIENCE, as_a_user_starts_it, children, command, finish, wait_for_line_mode, shell_command, spawn_job_shell, wait_for_pause, wait_until

# Ctrl+Z, the key that stops the foreground job.
CTRL_Z = b"\x1a"
# A shell command that says the status of the command before it.
SAY_STATUS = 'echo "status=$?"'


def said_status(child):
    """The exit status that SAY_STATUS says next on the screen."""
    child.expect(rb"status=(\d+)\r\n")
    return int(child.match.group(1))


def in_step(child):
    """Waits until the shell has read and run all that was typed so far and
    is at its prompt: notices and prompts still on their way come before
    the echo, which a later wait for the prompt would otherwise take for
    the one it waits for. (The quotes keep the command's own echo from
    reading as its output.)"""
    child.sendline(b"echo in ''step")
    child.expect_exact(b"in step\r\n")
    child.expect_exact(b"$ ")


def stop(child, pid=None):
    """Stops the shell's foreground job: by Ctrl+Z, or by SIGSTOP, which the
    program cannot see coming, sent to `pid`. Returns once the shell has
    said "Stopped" and shown its prompt, with what the screen showed before
    "Stopped"."""
    if pid is None:
        child.send(CTRL_Z)
    else:
        os.kill(pid, signal.SIGSTOP)
    child.expect_exact(b"Stopped")
    before = child.before
    child.expect_exact(b"$ ")
    return before


def shell_terminal_modes(child):
    """The line-editing modes the shell's own commands find."""
    child.sendline(b"stty -a | tr ' ' '\\n' | grep -x -e '-*icanon' -e '-*echo'")
    child.expect(rb"(-?icanon)\r\n(-?echo)\r\n")
    modes_seen = child.match.groups()
    child.expect_exact(b"$ ")
    return modes_seen


def wait_until_job_stopped(child):
    def listed_stopped():
        child.sendline(b"jobs")
        return child.expect([rb"Stopped", rb"Running"]) == 0

    wait_until(listed_stopped, "the shell to list the job as stopped", child, every=0.1)
    # The rest of the list, and a notice of the stop, may still be on their
    # way with a prompt of their own.
    in_step(child)


def resume_and_answer(child, key, resumed=False):
    """Brings the stopped job back with fg (unless it is `resumed` already),
    answers its pause with `key`, leaves the shell and returns the job's
    exit status."""
    if not resumed:
        child.sendline(b"fg")
        wait_for_pause(child)
    child.send(key)
    # The next command is typed at the shell's prompt, as a person types
    # it: bytes that reach the pause together with its key are a paste.
    child.expect_exact(b"$ ")
    child.sendline(SAY_STATUS.encode())
    status = said_status(child)
    child.sendline(b"exit")
    finish(child)
    return status


def at_the_pause(child, total=5):
    """Starts totalverdict under `child`'s shell, its input from a pipe, and
    brings it to its pause, where nothing has come yet. Returns when it got
    there."""
    child.sendline(f"printf {total} | {shell_command('totalverdict')}".encode())
    wait_for_pause(child)
    return time.monotonic()


def job_at_the_pause(total=5):
    """An interactive shell whose foreground job is totalverdict at its
    pause, its input from a pipe; and the terminal's modes at the shell's
    prompt before it."""
    child = spawn_job_shell()
    found = termios.tcgetattr(child.child_fd)
    at_the_pause(child, total)
    return child, found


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


def brought_back_it_asks_and_goes_on(child):
    """Brings back with fg the job stopped in the drop after a mistake,
    which has said nothing meanwhile: it asks again, is answered, and its
    pause takes a key."""
    assert b"dropped" not in child.logfile_read.shown
    child.sendline(b"fg")
    # The line of the mistake went whole, and the lines typed after it.
    child.expect_exact(b"totalverdict: the whole line and more were dropped; go on from the total: ")
    wait_for_line_mode(child)
    child.send(b"100\r")
    child.expect_exact(b"Excellent")
    wait_for_pause(child)
    assert resume_and_answer(child, b"j", resumed=True) == ord("j")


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


# Starts a command with the signals named in its first argument ignored (or
# held, those named "held:SIG..."), as a parent that ignores or holds them
# leaves them to what it starts.
IGNORING = shlex.join(
    [
        sys.executable,
        "-c",
        "import os, signal, sys\n"
        "for name in sys.argv[1].split():\n"
        "    held, _, name = name.rpartition(':')\n"
        "    number = getattr(signal, name)\n"
        "    signal.pthread_sigmask(signal.SIG_BLOCK, [number]) if held else signal.signal(number, signal.SIG_IGN)\n"
        "os.execv(sys.argv[2], sys.argv[2:])",
    ]
)


def stat_fields(pid):
    """The fields of /proc/PID/stat after the command's name, which may hold
    spaces and parentheses of its own: [0] the state, [1] the parent, [11]
    and [12] the time run in user and system mode."""
    return Path(f"/proc/{pid}/stat").read_text().rsplit(") ", 1)[1].split()


def status_field(pid, name):
    """A field of /proc/PID/status, as written there."""
    return re.search(rf"^{name}:\s*(\S+)$", Path(f"/proc/{pid}/status").read_text(), re.M)[1]


def job_pid(shell, name):
    """The process of the program `name` started under the shell: the one
    whose own command (behind the emulator, if any) is the program, among
    all the shell's descendants. A subshell's command line names the program
    too, within its script, and must not be taken for it."""
    program = command(name)
    children = {}
    for stat in Path("/proc").glob("[0-9]*/stat"):
        pid = int(stat.parent.name)
        try:
            parent = int(stat_fields(pid)[1])
            argv = (stat.parent / "cmdline").read_bytes().split(b"\0")[:-1]
        except (OSError, ValueError, IndexError):
            continue
        children.setdefault(parent, []).append((pid, argv))
    below = [shell.pid]
    while below:
        for pid, argv in children.get(below.pop(), []):
            if [word.decode(errors="replace") for word in argv] == program:
                return pid
            below.append(pid)
    pytest.fail(f"no {name} among the shell's descendants")


def descendant(pid):
    """The one process the process `pid` has started."""
    started = children(pid)
    assert len(started) == 1, started
    return started[0]


def ignored_signals(pid):
    """The signals the process ignores, as the system reports them."""
    mask = int(status_field(pid, "SigIgn"), 16)
    return {number for number in range(1, 65) if mask >> (number - 1) & 1}


def is_traced(pid):
    return status_field(pid, "TracerPid") != "0"


def is_stopped(pid):
    return stat_fields(pid)[0] == "T"


def processor_time(pid):
    """The seconds the process has run, in user and system mode."""
    fields = stat_fields(pid)
    return (int(fields[11]) + int(fields[12])) / os.sysconf("SC_CLK_TCK")


def times_taken_off_the_processor(pid):
    """Grows each time the process waits or stops, so it tells that a stopped
    process ran meanwhile, however briefly."""
    return sum(int(status_field(pid, f"{kind}_ctxt_switches")) for kind in ("voluntary", "nonvoluntary"))


def stopped_for_good(pid):
    """Stopped, and off the processor: its count of times taken off it no
    longer moves until something continues it. (A process is marked stopped
    a moment before it leaves the processor.)"""
    count = times_taken_off_the_processor(pid)
    if not is_stopped(pid):
        return False
    time.sleep(0.02)
    return is_stopped(pid) and times_taken_off_the_processor(pid) == count


def in_a_timed_wait(pid):
    """Whether the process waits in poll() or select(), as the drop after a
    mistake does, rather than in a read."""
    waits_in = Path(f"/proc/{pid}/wchan").read_text()
    return "poll" in waits_in or "select" in waits_in


def bytes_read(pid):
    """The bytes the process has read so far, from whatever it read."""
    return int(re.search(r"^rchar: (\d+)$", Path(f"/proc/{pid}/io").read_text(), re.M)[1])


def in_a_call_with(pid, *arguments):
    """Whether the process is in (or held by strace on its way into) a call
    whose first arguments are `arguments`, None standing for any one, as
    /proc/PID/syscall tells; not where it is in no call, or has gone."""
    try:
        given = Path(f"/proc/{pid}/syscall").read_text().split()[1:]
        return all(wanted is None or int(given[k], 16) == wanted for k, wanted in enumerate(arguments))
    except (OSError, IndexError, ValueError):
        return False


def giving_back_the_modes_dropping_input(pid):
    """Whether the process is in (or held by strace on its way into) the
    call that gives the terminal its modes back and drops its input."""
    return in_a_call_with(pid, None, termios.TCSETSF)


def default_actions():
    """What each signal does to a process that leaves it at its default,
    as this system acts: "ends", "stops" or "goes on". Each is sent to a
    process of its own, `cat` between two pipes, every signal at its
    default; then a byte is written to it. It echoes the byte only if it went
    on: a stop or an end comes before it reads again, and the system drops a
    signal whose default is to do nothing as it is sent. Every signal the C
    library lets a program name is tried, each real-time one among them."""
    probes = {}
    # Held from the fork until the probe has every signal at its default: a
    # signal sent sooner would meet the test runner's own handlers.
    held = signal.pthread_sigmask(signal.SIG_BLOCK, signal.valid_signals())
    for number in sorted(signal.valid_signals()):
        to_probe, probe_reads = os.pipe()[::-1]
        probe_writes, from_probe = os.pipe()[::-1]
        pid = os.fork()
        if pid == 0:
            try:
                os.dup2(probe_reads, 0)
                os.dup2(probe_writes, 1)
                # A process group of its own, whose parent, the test runner,
                # is in another of the same session: in a group orphaned like
                # that of a runner started in the background, the system
                # would discard the stop signals rather than stop it.
                os.setpgid(0, 0)
                # Whatever the test runner ignores or holds goes back to the
                # default, as in a process started by a shell's job control.
                as_a_user_starts_it()
                os.execvp("cat", ["cat"])
            finally:
                os._exit(127)
        os.close(probe_reads)
        os.close(probe_writes)
        probes[number] = (pid, to_probe, from_probe)
    signal.pthread_sigmask(signal.SIG_SETMASK, held)
    actions = {}
    for number, (pid, to_probe, from_probe) in probes.items():
        os.kill(pid, number)
        with contextlib.suppress(BrokenPipeError):
            os.write(to_probe, b"?")
        deadline = time.monotonic() + PATIENCE
        while number not in actions:
            ended, status = os.waitpid(pid, os.WNOHANG | os.WUNTRACED)
            if ended and os.WIFSIGNALED(status) and os.WTERMSIG(status) == number:
                actions[number] = "ends"
            elif ended and os.WIFSTOPPED(status) and os.WSTOPSIG(status) == number:
                actions[number] = "stops"
            elif ended:
                raise AssertionError(f"the probe for signal {number} ended otherwise: status {status:#x}")
            elif select.select([from_probe], [], [], 0.01)[0] and os.read(from_probe, 1) == b"?":
                actions[number] = "goes on"
            elif time.monotonic() > deadline:
                raise AssertionError(f"the probe for signal {number} neither ended, stopped nor went on")
        if actions[number] != "ends":
            os.kill(pid, signal.SIGKILL)
            os.waitpid(pid, 0)
        os.close(to_probe)
        os.close(from_probe)
    return actions


def signal_name(number):
    """The signal's name, a real-time one's counted from SIGRTMIN."""
    if signal.SIGRTMIN < number < signal.SIGRTMAX:
        return f"SIGRTMIN+{number - signal.SIGRTMIN}"
    return signal.Signals(number).name
