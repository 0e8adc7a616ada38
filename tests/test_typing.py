"""Mistakes typed at a terminal are said and asked for again, and what
followed them is dropped, the rest of a paste arriving in pieces too; from
a pipe, or where the question could not be seen, they are refused. Standard
output holds the dialogue as if typed right. Also where a message starts,
and input and output left non-blocking."""

import contextlib
import os
import select
import shlex
import subprocess
import sys
import time
from pathlib import Path

import pytest

import model
import pexpect
from cases import (
    DIALOGUES,
    CTRL_D,
    GLUED,
    LINES_AT_THE_LIMIT,
    MESSAGE_LINES,
    MISTAKES,
    PASTED_WITH_THE_COMMAND,
    PASTES,
    QUIET_TIME,
    TYPED_BEFORE_LINE_MODE,
    TYPED_WITH_FG,
    TYPING_AFTER_A_MISTAKE,
    TYPOS_WHEREVER_MESSAGES_GO,
)
from conftest import (
    PATIENCE,
    behind_strace,
    command,
    finish,
    how_long,
    is_canonical,
    on_time,
    ran_late,
    run_piped,
    send_as_read,
    sent_apart,
    shell_command,
    spawn_bash,
    spawn_program,
    spawn_shell,
    wait_for_line_mode,
    wait_for_pause,
    wait_until,
    widened_by_strace,
    within,
)
from conftest import children
from jobs import in_a_call_with

AT_A_TERMINAL = {**MISTAKES, **GLUED, **CTRL_D}
STATUS = rb"status=(\d+)\r\n"


def output_and_status(child, out):
    """Once the shell has said the status."""
    status = int(child.match.group(1))
    finish(child)
    return out.read_bytes(), status


def typed_right(name, right):
    result = run_piped(name, right)
    return result.stdout, result.returncode


@pytest.mark.parametrize("name, turns, right", AT_A_TERMINAL.values(), ids=AT_A_TERMINAL.keys())
def test_mistake_at_a_terminal_is_asked_again(name, turns, right, tmp_path):
    out = tmp_path / "out"
    # Output into a file: the dialogue is compared byte for byte, and with
    # nothing to keep in view the program does not pause.
    child = spawn_shell(f'{name} > "$OUT"; echo "status=$?"', OUT=str(out))
    for typed, shown in turns:
        child.send(typed)
        if shown is not None:
            child.expect_exact(shown.encode())
            if shown.endswith(": "):
                wait_for_line_mode(child)
    child.expect(STATUS)
    if turns[-1][1] is None or turns[-1][1].endswith("\r\n"):
        # Typed right at last, or refused: nothing more is said.
        assert f"{name}:".encode() not in child.before
    assert output_and_status(child, out) == typed_right(name, right)


@pytest.mark.parametrize("name, turns, right", MISTAKES.values(), ids=MISTAKES.keys())
def test_mistake_from_a_pipe_is_refused(name, turns, right):
    result = run_piped(name, b"".join(typed for typed, _ in turns))
    first_mistake = turns[0][1].split("\r\n")[0]
    assert result.stderr.decode() == first_mistake + "\n"
    assert result.returncode == 1


@pytest.mark.parametrize("name, turns, right", GLUED.values(), ids=GLUED.keys())
def test_glued_word_from_a_pipe_is_a_number_then_the_next_word(name, turns, right):
    stdin = b"".join(typed for typed, _ in turns)
    expected = model.run(name, stdin)
    assert expected.stderr != turns[0][1].split("\r\n")[0].encode() + b"\n"
    result = run_piped(name, stdin)
    assert (result.stdout, result.stderr, result.returncode) == (expected.stdout, expected.stderr, expected.status)


@pytest.mark.parametrize("name, pieces, gap, question, retyped, right", PASTES.values(), ids=PASTES.keys())
def test_paste_arriving_after_a_mistake_is_dropped(name, pieces, gap, question, retyped, right, tmp_path):
    out = tmp_path / "out"

    def attempt():
        child = spawn_shell(f'{name} > "$OUT"; echo "status=$?"', OUT=str(out))
        missed = ran_late("the gap between pieces of the paste", sent_apart(child, pieces, gap), gap, QUIET_TIME)
        if missed is not None:
            child.close(force=True)
            return None, missed
        child.expect_exact(question.encode())
        wait_for_line_mode(child)
        # The mistake starts a line of its own, whatever of the paste its
        # echo showed before the drop took the terminal.
        shown = bytes(child.logfile_read.shown)
        assert shown[shown.index(f"{name}: ".encode()) - 1 :][:1] == b"\n", "the mistake glued to the echo"
        # Pasted again from where the question says, in one go.
        send_as_read(child, retyped)
        child.expect(STATUS)
        return output_and_status(child, out), None

    assert on_time(attempt) == typed_right(name, right)


@pytest.mark.parametrize("counts, line, said, retyped, right", LINES_AT_THE_LIMIT.values(), ids=LINES_AT_THE_LIMIT.keys())
def test_line_as_long_as_the_terminal_keeps(counts, line, said, retyped, right, tmp_path):
    """Linux keeps 4095 bytes of a line and drops the rest without a word:
    the number at the cut is not taken, and typing goes on from it."""
    out = tmp_path / "out"
    child = spawn_shell('tallygrid > "$OUT"; echo "status=$?"', OUT=str(out))
    send_as_read(child, counts + line + b"\r")
    for text in said or ():
        child.expect_exact(text.encode())
    if said:
        wait_for_line_mode(child)
    send_as_read(child, retyped)
    child.expect(STATUS)
    assert output_and_status(child, out) == typed_right("tallygrid", right)


LINE_EDITOR = Path(__file__).resolve().parent / "line_editor.py"


@pytest.mark.parametrize("ahead, after", TYPED_BEFORE_LINE_MODE.values(), ids=TYPED_BEFORE_LINE_MODE.keys())
def test_typing_ahead_of_the_program_is_read_as_typed(ahead, after, tmp_path):
    """Typing that came before the program, while the shell's line editor
    had the terminal, reaches it in a block that may stop inside a number:
    no Ctrl+D ended it there, and the number goes on in the next block."""
    out = tmp_path / "out"
    script = '"$PYTHON" "$LINE_EDITOR"; tallygrid > "$OUT"; echo "status=$?"'
    child = spawn_shell(script, PYTHON=sys.executable, LINE_EDITOR=str(LINE_EDITOR), OUT=str(out))
    wait_until(lambda: not is_canonical(child), "the terminal out of line mode, as a line editor has it", child)
    child.send(ahead)
    wait_until(lambda: is_canonical(child), "the line mode back for the program", child)
    child.send(after)
    child.expect(STATUS)
    assert output_and_status(child, out) == typed_right("tallygrid", (ahead + after).replace(b"\r", b"\n"))


@pytest.mark.parametrize("pasted, typed", PASTED_WITH_THE_COMMAND.values(), ids=PASTED_WITH_THE_COMMAND.keys())
def test_numbers_pasted_with_the_command_are_read_as_pasted(pasted, typed, tmp_path):
    """bash's line editor has the terminal out of line mode while the paste
    comes: it takes the command's line, and hands the terminal back with
    the rest unread, which the program reads in one block that no Ctrl+D
    ended."""
    out = tmp_path / "out"
    child = spawn_bash(tmp_path)
    # bash gives the terminal back before it runs the first command.
    child.send(f'echo "given"\'back\'; {shell_command("tallygrid")} > {out}; echo "status=$?"\r'.encode() + pasted)
    child.expect_exact(b"givenback\r\n")
    child.send(typed)
    child.expect(STATUS)
    status = int(child.match.group(1))
    child.sendline(b"exit")
    finish(child)
    assert (out.read_bytes(), status) == typed_right("tallygrid", (pasted + typed).replace(b"\r", b"\n"))
    assert b"command not found" not in child.logfile_read.shown


@pytest.mark.parametrize("counts, with_fg, after, listing", TYPED_WITH_FG.values(), ids=TYPED_WITH_FG.keys())
def test_numbers_typed_with_fg_are_read_as_typed(counts, with_fg, after, listing, tmp_path):
    """No Ctrl+D ended the block that bash hands over with the terminal:
    the number in it goes on."""
    child = spawn_bash(tmp_path)
    child.sendline(shell_command("tallygrid").encode())
    child.send(counts)
    child.expect_exact(b"Enter the elements of matrix \r\n")
    child.send(b"\x1a")
    child.expect_exact(b"Stopped")
    child.expect_exact(b"$ ")
    wait_until(lambda: not is_canonical(child), "bash's line editor (the terminal not canonical)", child)
    child.send(b"fg\r" + with_fg)
    wait_until(lambda: is_canonical(child), "bash to give the terminal back for the program", child)
    child.send(after)
    child.expect_exact(b"Elements of matrix are \r\n\r\n" + listing)
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"$ ")
    child.sendline(b"exit")
    finish(child)


def has_shown(child, text):
    """Whether the terminal has shown `text`, without waiting."""
    with contextlib.suppress(pexpect.TIMEOUT, pexpect.EOF):
        child.read_nonblocking(65536, timeout=0)
    return text in child.logfile_read.shown


# How far apart the test types the pieces after a mistake.
TYPING_GAP = 0.3


@pytest.mark.parametrize("pieces", TYPING_AFTER_A_MISTAKE.values(), ids=TYPING_AFTER_A_MISTAKE.keys())
def test_mistake_is_said_at_once_and_asked_again_a_second_after_the_last_byte(pieces):
    mistake = b'totalverdict: expected an integer for the total, found "x"'
    question = b"totalverdict: what followed was dropped; go on from the total: "

    def attempt():
        child = spawn_shell('totalverdict; echo "status=$?"')
        child.expect_exact(b"enter total \r\n")
        least, most = how_long(lambda: child.send(b"x\r"), lambda: has_shown(child, mistake), "the mistake said", child)
        missed = within(0.5, least, most, "saying the mistake")
        # The program's own pace on this machine, as the test saw it: the
        # margin for the question.
        margin = max(most, 0.05)
        longest = sent_apart(child, pieces[:-1], TYPING_GAP)
        time.sleep(TYPING_GAP)
        least, most = how_long(lambda: child.send(pieces[-1]), lambda: has_shown(child, question), "the question", child)
        assert most >= QUIET_TIME, f"the question came at most {most:.3f} s after the last byte, before the terminal was quiet"
        missed = missed or within(QUIET_TIME + margin, least, most, "the question after the last byte")
        missed = missed or ran_late("the gap between pieces typed", longest, TYPING_GAP, QUIET_TIME)
        wait_for_line_mode(child)
        child.send(b"100\r")
        child.expect_exact(b"Excellent")
        wait_for_pause(child)
        child.send(b"k")
        child.expect_exact(b"status=107\r\n")
        finish(child)
        return None, missed

    on_time(attempt)


def test_each_mistake_opens_no_more_of_the_terminal():
    child = spawn_program("totalverdict")
    child.expect_exact(b"enter total \r\n")
    open_after = []
    for _ in range(2):
        child.send(b"x\r")
        child.expect_exact(b"go on from the total: ")
        wait_for_line_mode(child)
        fds = Path(f"/proc/{child.pid}/fd")
        open_after.append(sorted(fd.name for fd in fds.iterdir() if os.readlink(fd).startswith(("/dev/pts/", "/dev/tty"))))
    assert open_after[0] == open_after[1]
    child.send(b"0\r")
    child.expect_exact(b"Fail")
    wait_for_pause(child)
    child.send(b"k")
    assert finish(child) == (ord("k"), None)


# Where the question would not be seen by the person typing, or the typing
# is not on the program's own terminal, the mistake is refused as from a
# pipe. "$OTHER" is a second terminal.
ELSEWHERE = {
    "standard error discarded": ("2>/dev/null", "own"),
    "standard error on another terminal": ('2>"$OTHER"', "own"),
    "typing on another terminal": ('<"$OTHER"', "other"),
}


@pytest.mark.parametrize("redirection, typed_on", ELSEWHERE.values(), ids=ELSEWHERE.keys())
def test_mistake_is_refused_where_the_question_could_not_be_seen(redirection, typed_on):
    other, other_side = os.openpty()
    try:
        child = spawn_shell(f'totalverdict {redirection}; echo "status=$?"', OTHER=os.ttyname(other_side))
        os.write(child.child_fd if typed_on == "own" else other, b"x\r")
        wait_for_pause(child)
        child.send(b"k")
        child.expect_exact(b"status=1\r\n")
        finish(child)
        message = b'totalverdict: expected an integer for the total, found "x"\r\n'
        if redirection.startswith("2>\""):
            assert os.read(other, 4096).endswith(message)
        else:
            assert child.logfile_read.shown.count(b"totalverdict:") == (typed_on == "other")
    finally:
        os.close(other)
        os.close(other_side)


@pytest.mark.parametrize("script, turns, screen", MESSAGE_LINES.values(), ids=MESSAGE_LINES.keys())
def test_message_starts_a_line_of_its_own(script, turns, screen):
    child = spawn_shell(f'{script}; echo "status=$?"')
    for prompt, typed in turns:
        child.expect_exact(prompt.encode())
        # A question: typing that came before the line mode is back went.
        if prompt.endswith(": "):
            wait_for_line_mode(child)
        child.send(typed)
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"status=1\r\n")
    finish(child)
    assert screen.encode() in child.logfile_read.shown


def in_the_write_of(strace_pid, text):
    """Whether the program strace runs is in (or held by strace on its way
    into) the write of `text` to standard output."""
    with contextlib.suppress(OSError):
        started = children(strace_pid)
        return bool(started) and in_a_call_with(started[0], 1, None, len(text))
    return False


@widened_by_strace
def test_mistake_starts_a_line_after_typing_that_came_as_the_prompt_showed():
    # strace holds each call on the terminal a while, so that the 6, typed
    # once the prompt shows, is echoed after it before the drop turns the
    # echo off. More typing is read since the prompt than waited as it went
    # out: some was echoed after it, and the mistake cannot start where
    # the prompt's line ended.
    def attempt():
        child = behind_strace("totalverdict", "ioctl:delay_enter=300000")
        child.send(b"x\r5\r")
        child.expect_exact(b"enter total \r\n")
        child.send(b"6")
        child.expect_exact(b"totalverdict: what followed was dropped; go on from the total: ")
        wait_for_line_mode(child)
        shown = bytes(child.logfile_read.shown)
        if b"x\r\n5\r\nenter total \r\n6" not in shown:
            child.close(force=True)
            return None, "the 6 came only after the drop had turned the echo off"
        assert b'enter total \r\n6\r\ntotalverdict: expected an integer for the total, found "x"\r\n' in shown, (
            "the mistake glued to the 6 typed after the prompt"
        )
        child.send(b"100\r")
        child.expect_exact(b"Excellent")
        wait_for_pause(child)
        child.send(b"k")
        finish(child)
        return None, None

    on_time(attempt)


@widened_by_strace
def test_mistake_starts_a_line_after_typing_that_came_as_the_prompt_went_out():
    # strace holds each write a while, so that the 5 comes after the
    # program has counted the typing waiting, and is echoed before the
    # prompt. Its echo ends a line, but the prompt shows after it: typing
    # that outran the output is no sign of where the cursor is.
    prompt = b"Enter the order of matrix "

    def attempt():
        # Its calls on the terminal held too, the x is sure to come first.
        child = behind_strace("tallygrid", "ioctl,write:delay_enter=300000")
        child.send(b"x\r")
        # A test running late may look only once the prompt has shown.
        wait_until(
            lambda: in_the_write_of(child.pid, prompt) or has_shown(child, prompt),
            "the program held on its way into writing the prompt",
            child,
        )
        child.send(b"5\r")
        child.expect_exact(b"tallygrid: what followed was dropped; go on from the row count: ")
        wait_for_line_mode(child)
        shown = bytes(child.logfile_read.shown)
        if b"x\r\n5\r\n" + prompt not in shown:
            child.close(force=True)
            return None, "the 5 came only after the prompt had shown"
        assert prompt + b'\r\ntallygrid: expected an integer for the row count, found "x"\r\n' in shown, (
            "the mistake glued to the prompt"
        )
        child.send(b"1 1 5\r")
        wait_for_pause(child)
        child.send(b"k")
        finish(child)
        return None, None

    on_time(attempt)


def test_refusal_into_a_file_starts_with_no_empty_line(tmp_path):
    """The prompt on the terminal ends in mid-line, but the refusal goes to
    a file, where it must start at once."""
    err = tmp_path / "err"
    child = spawn_shell('echo x | tallygrid 2>"$ERR"; echo "status=$?"', ERR=str(err))
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"status=1\r\n")
    finish(child)
    assert err.read_bytes() == b'tallygrid: expected an integer for the row count, found "x"\n'


@pytest.mark.parametrize(
    "name, script, turns, error, pauses, screen", TYPOS_WHEREVER_MESSAGES_GO.values(), ids=TYPOS_WHEREVER_MESSAGES_GO.keys()
)
def test_typo_typed_at_a_terminal_is_a_mistake_wherever_messages_go(name, script, turns, error, pauses, screen, tmp_path):
    err = tmp_path / "err"
    child = spawn_shell(script.format(program=shell_command(name)) + '; echo "status=$?"', ERR=str(err))
    for prompt, typed in turns:
        child.expect_exact(prompt.encode())
        if "go on from" in prompt:
            wait_for_line_mode(child)
        child.send(typed)
    if pauses:
        wait_for_pause(child)
        child.send(b"k")
    child.expect(STATUS)
    finish(child)
    shown = bytes(child.logfile_read.shown)
    assert shown.endswith(screen.encode()), f"the screen ends {shown[-len(screen) - 10 :]!r}, not {screen!r}"
    if error is not None:
        assert err.read_text() == error


# Another program left the terminal's shared open file non-blocking; the
# mode is said again once the program has ended.
LEAVE_STDIN_NON_BLOCKING = shlex.join([sys.executable, "-c", "import os; os.set_blocking(0, False)"])
SAY_IF_STDIN_BLOCKS = shlex.join([sys.executable, "-c", "import os; print('blocking' if os.get_blocking(0) else 'non-blocking')"])


def test_non_blocking_terminal_is_waited_on_and_left_non_blocking():
    child = spawn_shell(f'{LEAVE_STDIN_NON_BLOCKING}; totalverdict; echo "status=$?"; {SAY_IF_STDIN_BLOCKS}')
    child.expect_exact(b"enter total")
    child.send(b"100\r")
    child.expect_exact(b"Excellent")
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"status=107\r\n")
    # Its mode belongs to every program sharing the terminal.
    child.expect_exact(b"non-blocking\r\n")
    finish(child)


def test_non_blocking_pipes_are_waited_on_and_left_non_blocking():
    name, stdin, expected = DIALOGUES["gridecho 100 x 100"]
    input_read, input_write = os.pipe()
    output_read, output_write = os.pipe()
    # Set on the program's ends: its input runs dry between pieces, and its
    # output fills the pipe before anything reads it.
    os.set_blocking(input_read, False)
    os.set_blocking(output_write, False)
    program = subprocess.Popen(
        command(name), stdin=input_read, stdout=output_write, stderr=subprocess.PIPE, start_new_session=True
    )
    for k in range(0, len(stdin), 4096):
        os.write(input_write, stdin[k : k + 4096])
        time.sleep(0.005)
    os.close(input_write)
    time.sleep(0.3)
    # Read until the program has ended and nothing is left: the test keeps
    # the output's write end open, so no end of file comes.
    written = b""
    deadline = time.monotonic() + PATIENCE
    while time.monotonic() < deadline:
        if select.select([output_read], [], [], 0.05)[0]:
            written += os.read(output_read, 65536)
        elif program.poll() is not None:
            break
    assert program.wait(timeout=PATIENCE) == 0
    assert (written, program.stderr.read()) == (expected, b"")
    # The modes belong to the pipes' open files, shared with their other
    # users: as they were, once the program has ended.
    assert not os.get_blocking(input_read) and not os.get_blocking(output_write)
    for end in (input_read, output_read, output_write):
        os.close(end)
