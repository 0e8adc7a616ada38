"""The Windows programs under Wine, 32-bit or 64-bit as built: every dialogue
and refusal from a pipe with no console, byte for byte in CR LF form, run by
the Linux tests' own bodies with Wine as the programs' launcher; typed
dialogues on a console, read off the screen; mistakes typed there, asked
again, and where their messages start; and the closing pause on the
console: key values, keys typed ahead, output sent elsewhere, and where Wine
is known to differ from Windows."""

import os
import re
import subprocess
import time
from pathlib import Path

import pexpect
import pytest

import cases
from conftest import (
    PROGRAM_DIR,
    WINE,
    as_written,
    assert_answered,
    command,
    is_canonical,
    on_time,
    ran_late,
    run_piped,
    sent_apart,
    spawn,
    wait_until,
)

if not WINE:
    pytest.skip(
        "runs the Windows programs under Wine, as CTest runs it in a Windows build (ctest --preset windows-x64): "
        "WINE, naming Wine's loader, is not set",
        allow_module_level=True,
    )

# Every dialogue and refusal from a pipe, as on Linux: collected here, they
# run the Windows programs.
from test_dialogues import test_dialogue_is_exact
from test_refusals import test_refusal


@pytest.fixture(scope="module", autouse=True)
def wineserver():
    """One Wine server for all the tests: started anew for each program it
    would cost seconds a run."""
    server = str(Path(WINE).with_name("wineserver"))
    quiet = {"stdin": subprocess.DEVNULL, "stdout": subprocess.DEVNULL, "stderr": subprocess.DEVNULL}
    # It lingers a minute at most, should the tests end without stopping it.
    subprocess.run([server, "-p60"], check=True, **quiet)
    # Wine's own services start with the first program and outlive it; they
    # must not hold a test's pipes open.
    subprocess.run([WINE, "wineboot"], **quiet)
    yield
    subprocess.run([server, "-k"], **quiet)


# /? as console programs on Windows take it, beside the options of every system.
@pytest.mark.parametrize("option, answer", [("/?", cases.HELP), ("--help", cases.HELP), ("--version", cases.VERSION)])
def test_option_is_answered(option, answer):
    result = run_piped("totalverdict", b"100", [option])
    assert b"\n" not in result.stdout.replace(b"\r\n", b"")
    assert_answered("totalverdict", answer, result.stdout.replace(b"\r\n", b"\n"), cases.HELP_ENDS["windows"])
    assert (result.stderr, result.returncode) == (b"", 0)


def test_ignored_arguments_are_said_and_the_dialogue_held():
    _, stdin, dialogue = cases.DIALOGUES["tallygrid 2 x 3"]
    result = run_piped("tallygrid", stdin, ["3", "C:\\data\\matrix.txt"])
    assert result.stderr == as_written(cases.ignoring("tallygrid", r'"3", "C:\\data\\matrix.txt"').encode())
    assert (result.stdout, result.returncode) == (as_written(dialogue), 0)


def wait_for_the_console(child):
    """Waits until Wine's console is up: it makes the terminal raw, after it
    may have drawn the first prompt. Keys typed before reach Wine as the
    terminal's cooked lines, each Enter a Ctrl+J, which ends no line."""
    wait_until(lambda: not is_canonical(child), "Wine's console (the terminal not canonical)", child)


def screen_lines(drawn):
    """The text Wine's console drew: cursor moves to the right become blanks,
    other escape sequences go, and trailing blanks do not count."""
    text = re.sub(rb"\x1b\[(\d*)C", lambda m: b" " * int(m.group(1) or 1), drawn)
    text = re.sub(rb"\x1b\[[0-9;?]*[A-Za-z]", b"", text)
    return [line.rstrip() for line in text.decode().replace("\r", "").split("\n")]


# Each answer is typed once its prompt is on the screen, as a person would.
TYPED = {
    "tallygrid": (
        [("of matrix", b"2 3\r"), ("elements of matrix", b"1 2 3\r4 5 -6\r")],
        "sum of 3  columb = -3",
        """Enter the order of matrix 2 3
*

Enter the elements of matrix
1 2 3
4 5 -6

Elements of matrix are

1 2 3
4 5 -6
sum of 1  row = 6
sum of 2  row = 3
sum of 1  columb = 5
sum of 2  columb = 7
sum of 3  columb = -3""",
        b"x",
        0,
    ),
    "gridecho": (
        [("of column", b"2\r"), ("of rows", b"3\r"), ("of Matrix", b"1 2 3\r4 5 6\r")],
        "4\t5\t6",
        """Enter the no. of column
2
Enter the no. of rows
3
Enter the elements of Matrix
1 2 3
4 5 6
The Entered matrix is:-

1       2       3
4       5       6""",
        b"x",
        ord("x"),
    ),
    "totalverdict": ([("total", b"100\r")], "Excellent", "enter total\n100\nExcellent", b"\x1b[A", 224),
}


@pytest.mark.parametrize("name, answers, last, screen, key, status", [(k, *v) for k, v in TYPED.items()], ids=TYPED.keys())
def test_typed_dialogue_on_the_console(name, answers, last, screen, key, status):
    child = spawn(command(name))
    wait_for_the_console(child)
    drawn = bytearray()
    for prompt, answer in answers:
        child.expect_exact(prompt.encode())
        drawn += child.before + child.after
        child.send(answer)
    child.expect(re.escape(last).replace("\\\t", r"\s+").encode())
    drawn += child.before + child.after
    # The pause holds the output in view until a key comes.
    with pytest.raises(pexpect.TIMEOUT):
        child.expect(pexpect.EOF, timeout=1)
    child.send(key)
    child.expect(pexpect.EOF)
    drawn += child.before
    child.wait()
    lines = screen_lines(bytes(drawn))
    while lines and not lines[-1]:
        lines.pop()
    assert [line.expandtabs() for line in lines] == screen.split("\n"), bytes(drawn)
    assert child.exitstatus == status


# Everything typed in one go at the first prompt, with more than the dialogue
# reads: the rest of the input is dropped when the pause begins, so that a key
# pressed before the output was shown does not answer it.
TYPED_AHEAD = {
    "tallygrid": ("of matrix", b"1 1\r5\r7 8\r", "columb = 5", 0),
    "gridecho": ("of column", b"1\r1\r7\r\r", "is:-", ord("x")),
    "totalverdict": ("total", b"100\r\r", "Excellent", ord("x")),
}


@pytest.mark.parametrize(
    "name, prompt, typed, last, status", [(k, *v) for k, v in TYPED_AHEAD.items()], ids=TYPED_AHEAD.keys()
)
def test_keys_typed_ahead_do_not_answer_the_pause(name, prompt, typed, last, status):
    child = spawn(command(name))
    child.expect_exact(prompt.encode())
    wait_for_the_console(child)
    child.send(typed)
    child.expect_exact(last.encode())
    with pytest.raises(pexpect.TIMEOUT):
        child.expect(pexpect.EOF, timeout=1)
    child.send(b"x")
    child.expect(pexpect.EOF)
    child.wait()
    assert child.exitstatus == status


# Output that is not on the console has nothing for the pause to keep in
# view: with the answers typed on the console and the output sent elsewhere,
# the program ends without a key.
ELSEWHERE = {
    "into a file": '"$1" "$2" > "$3"; echo "status=$?"',
    "into a pipe": '{ "$1" "$2"; echo "status=$?" >&2; } | cat > "$3"',
}


@pytest.mark.parametrize("script", ELSEWHERE.values(), ids=ELSEWHERE.keys())
@pytest.mark.parametrize(
    "name, typed, output",
    [
        ("totalverdict", b"100\r", cases.VERDICT_HEAD + b"Excellent"),
        ("gridecho", b"1 2 3 4\r", cases.ECHO_HEAD + b"3\t4\t\n"),
    ],
)
def test_no_pause_when_the_output_is_not_on_the_console(tmp_path, script, name, typed, output):
    out = tmp_path / "out.txt"
    argv = ["-c", script, "sh", *command(name), str(out)]
    child = spawn(["/bin/sh", *argv])
    # No prompt shows.
    wait_for_the_console(child)
    child.send(typed)
    child.expect(rb"status=(\d+)")
    assert child.match.group(1) == b"0"
    child.expect(pexpect.EOF)
    assert out.read_bytes() == as_written(output)


def spawn_at_the_pause(argv, typed=b"100\r", cwd=None):
    """totalverdict's dialogue on Wine's console, up to its closing pause.
    Wine was seen, as from a pipe (run_piped), to end a run on its console
    before the program wrote a byte: that run is made again, twice at
    most."""
    # The console's code page follows the locale: 437 for this one, as in the US.
    env = dict(os.environ, LC_ALL="C.UTF-8")
    for _ in range(3):
        child = spawn(argv, env=env, cwd=cwd)
        if child.expect_exact([b"total", pexpect.EOF]) == 0:
            break
        child.close(force=True)
    else:
        pytest.fail(f"Wine never ran {argv} on its console")
    if typed:
        wait_for_the_console(child)
        child.send(typed)
    child.expect_exact(b"Excellent")
    return child


# Nothing on Wine's console shows when the pause has begun, and a key that
# comes before is typed ahead and dropped: a key for the pause is pressed a
# moment after the output shows, as a person's would be.
A_MOMENT = 0.2


def press_at_the_pause(child, key):
    time.sleep(A_MOMENT)
    child.send(key)


def status_after(child, key, patience=-1):
    """Sends a key at the pause and returns the exit status. Should the key
    not end the pause, a letter follows it and gives the status, as the
    first key would had it been read late; None if neither ends it within
    `patience` seconds, by default the child's own."""
    press_at_the_pause(child, key)
    if child.expect([pexpect.EOF, pexpect.TIMEOUT], timeout=2) == 1:
        child.send(b"x")
        if child.expect([pexpect.EOF, pexpect.TIMEOUT], timeout=patience) == 1:
            child.terminate(force=True)
            return None
    child.wait()
    return child.exitstatus


# The value of a key at the pause, as README gives it for Windows: the byte
# _getch returns in the console's code page, and 224 first for a key without
# a character. The terminal sends the keys as an xterm does. Alike in shape
# to cases.KEYS, the Linux table, and apart from it: the same key has
# other values here (Alt+a, e acute, the euro sign).
KEYS = {
    "letter": (b"a", 97),
    # Wine's console, as Windows', sends Shift, Ctrl and Alt going down
    # before the key: one key all the same, not two at once.
    "capital letter": (b"A", 65),
    "Enter": (b"\r", 13),
    "Tab": (b"\t", 9),
    "Ctrl+D": (b"\x04", 4),
    "Backspace": (b"\x7f", 8),
    "Alt+a": (b"\x1ba", 97),
    # In code page 437 (or 850), as _getch gives it.
    "e acute": ("é".encode(), 130),
    # A character the code page lacks comes as "?".
    "euro sign": ("€".encode(), 63),
    "Up": (b"\x1b[A", 224),
    "Home": (b"\x1b[H", 224),
    "End": (b"\x1b[F", 224),
    "Delete": (b"\x1b[3~", 224),
    "Page Up": (b"\x1b[5~", 224),
}

# Where Wine is not Windows. Each case states what Windows gives; under Wine
# the key is lost and the next one becomes the value, or (Ctrl+C) the program
# ends. Should Wine change, the case passes and fails the run, so that
# docs/platforms.md is brought up to date.
WINE_DIFFERENCES = {
    "Escape": (
        b"\x1b",
        27,
        "Wine's console gives the Escape key no character, and _getch skips a key with none that is not in its table",
    ),
    "F1": (b"\x1bOP", 0, "Wine's _getch skips the function keys, which Windows gives as 0 and then their code"),
    "Ctrl+C": (
        b"\x03",
        3,
        "Wine's console leaves the terminal's signal keys on: Ctrl+C is SIGINT, which ends the program under Wine",
    ),
    "Ctrl+Z": (b"\x1a", 26, "Wine's console leaves the terminal's signal keys on: Ctrl+Z is SIGTSTP, which stops the job"),
    "Home as tmux and the Linux console send it": (
        b"\x1b[1~",
        224,
        "Wine's console does not know the sequence ESC [ 1 ~ and gives a key with no code",
    ),
}


@pytest.mark.parametrize("key, status", KEYS.values(), ids=KEYS.keys())
def test_key_value_on_the_console(key, status):
    assert status_after(spawn_at_the_pause(command("totalverdict")), key) == status


@pytest.mark.parametrize(
    "key, status",
    [
        pytest.param(key, status, marks=pytest.mark.xfail(strict=True, reason=why))
        for key, status, why in WINE_DIFFERENCES.values()
    ],
    ids=WINE_DIFFERENCES.keys(),
)
def test_key_value_that_wine_loses(key, status):
    assert status_after(spawn_at_the_pause(command("totalverdict")), key) == status


# Pastes at the pause, as the terminal passes them on to Wine's console: the
# pieces and the seconds between them. None answers the pause.
PASTES_AT_THE_PAUSE = {
    "lines that a shell would run": ([b"abc\recho PWNED\rdir\r"], 0),
    "two letters": ([b"ab"], 0),
    # Within a second of the rest, a lone Enter is still the paste's.
    "ended late by a lone Enter": ([b"abc\recho PWNED\r", b"\r"], 0.3),
}


# totalverdict under Wine's cmd, which then reads a line from the console as
# its prompt would, and shows it.
THEN_THE_NEXT_LINE = "totalverdict.exe & echo status !errorlevel! & set /p next=& echo next=[!next!]"


@pytest.mark.parametrize("pieces, gap", PASTES_AT_THE_PAUSE.values(), ids=PASTES_AT_THE_PAUSE.keys())
def test_paste_at_the_pause_is_dropped_and_a_key_after_it_answers(pieces, gap):
    """The paste leaves the pause waiting, a key pressed once the console has
    been quiet for a second answers it, and the next reader of the console
    gets nothing of the paste, only what is typed then. Wine's cmd reads the
    console after the program as cmd.exe does, so this shows what cmd.exe's
    prompt would read. Typing that comes after the key, before the program
    ends, goes too (the next test)."""

    def attempt():
        child = spawn_at_the_pause([WINE, "cmd", "/v:on", "/c", THEN_THE_NEXT_LINE], cwd=PROGRAM_DIR)
        time.sleep(A_MOMENT)
        missed = ran_late("the gap between pieces of the paste", sent_apart(child, pieces, gap), gap, cases.QUIET_TIME)
        if missed is not None:
            child.close(force=True)
            return None, missed
        with pytest.raises(pexpect.TIMEOUT):
            child.expect_exact(b"status", timeout=0.5)
        time.sleep(cases.QUIET_TIME)
        child.send(b"q")
        child.expect(rb"status (\d+)")
        status = int(child.match.group(1))
        child.send(b"typed\r")
        child.expect(rb"next=\[(.*?)\]")
        return (status, child.match.group(1)), None

    assert on_time(attempt) == (ord("q"), b"typed")


def test_typing_right_after_the_key_goes_with_the_program():
    """Typing that comes after the key, before the program has ended, is not
    left for the next reader of the console, whose line it would be. Wine's
    _getch skips Escape and waits on for a key with a character, which holds
    the pause inside it as the typing comes: the key is the typing's first
    letter, and the rest is what it leaves in the console's input buffer."""

    def attempt():
        child = spawn_at_the_pause([WINE, "cmd", "/v:on", "/c", THEN_THE_NEXT_LINE], cwd=PROGRAM_DIR)
        press_at_the_pause(child, b"\x1b")
        # Well after the pause has taken Escape, as a person types on.
        time.sleep(A_MOMENT)
        child.send(b"abc\r")
        if child.expect([rb"status (\d+)", pexpect.TIMEOUT], timeout=2) == 1:
            # Escape and the typing came at once, a paste: the test was late.
            child.close(force=True)
            return None, "the typing came before the pause had taken Escape on its own"
        status = int(child.match.group(1))
        child.send(b"typed\r")
        child.expect(rb"next=\[(.*?)\]")
        return (status, child.match.group(1)), None

    assert on_time(attempt) == (ord("a"), b"typed")


@pytest.mark.xfail(
    strict=True,
    reason="Wine's console takes keys from the terminal only through the program's standard input; "
    "with that a pipe, its console reads /dev/null and the terminal stays cooked and echoes the keys",
)
def test_pause_with_input_piped_and_output_on_the_console():
    # On Windows the console's keyboard answers the pause whatever standard
    # input is, as it does under Wine through cmd /c "totalverdict.exe < file".
    script = 'printf 100 | exec "$1" "$2"'
    child = spawn_at_the_pause(["/bin/sh", "-c", script, "sh", *command("totalverdict")], typed=None)
    # Under Wine no key ever comes: a short wait shows that as well as a long one.
    assert status_after(child, b"a", patience=5) == 97


@pytest.mark.parametrize(
    "name, prompt, typed, last_lines",
    cases.WINDOWS_SCREEN_AFTER_THE_KEY.values(),
    ids=cases.WINDOWS_SCREEN_AFTER_THE_KEY.keys(),
)
def test_what_writes_after_the_key_starts_a_line_of_its_own(name, prompt, typed, last_lines):
    script = '"$1" "$2"; echo next'
    child = spawn(["/bin/sh", "-c", script, "sh", *command(name)])
    child.expect_exact(prompt.encode())
    drawn = child.before + child.after
    wait_for_the_console(child)
    child.send(typed)
    child.expect_exact(last_lines[0].encode())
    drawn += child.before + child.after
    # The key is taken once the output is drawn.
    with pytest.raises(pexpect.TIMEOUT):
        child.expect(pexpect.EOF, timeout=1)
    drawn += child.before
    child.send(b"x")
    child.expect_exact(b"next")
    drawn += child.before + child.after
    child.expect(pexpect.EOF)
    assert screen_lines(drawn)[-len(last_lines) :] == last_lines, drawn


def test_exit_status_a_windows_program_sees_is_the_byte():
    # cmd's ERRORLEVEL is the whole exit code, where a Linux shell keeps the
    # low 8 bits: a character above 127 must come as its byte there too.
    script = "totalverdict.exe & echo status !errorlevel!"
    env = dict(os.environ, LC_ALL="C.UTF-8")
    child = spawn([WINE, "cmd", "/v:on", "/c", script], env=env, cwd=PROGRAM_DIR)
    child.expect_exact(b"total")
    wait_for_the_console(child)
    child.send(b"100\r")
    child.expect_exact(b"Excellent")
    press_at_the_pause(child, "é".encode())
    child.expect(rb"status (-?\d+)")
    assert child.match.group(1) == b"130"
    child.expect(pexpect.EOF)


# A typo inside a number is asked again from that number on the console too.
TYPED_MISTAKES = {**cases.MISTAKES, **cases.GLUED}


@pytest.mark.parametrize("case", ["a mistake with lines pasted after it", "a letter inside a cell", "two mistakes in a row"])
def test_mistake_typed_on_the_console_is_asked_again(tmp_path, case):
    name, turns, right = TYPED_MISTAKES[case]
    out = tmp_path / "out.txt"
    argv = ["-c", ELSEWHERE["into a file"], "sh", *command(name), str(out)]
    child = spawn(["/bin/sh", *argv])
    wait_for_the_console(child)
    for typed, shown in turns:
        child.send(typed)
        if shown is not None:
            # Wine's console draws the line its own way: its last words will do.
            child.expect_exact(shown.split("\r\n")[-1].strip().encode())
    child.expect(rb"status=(\d+)")
    typed_right = run_piped(name, right)
    assert (out.read_bytes(), int(child.match.group(1))) == (typed_right.stdout, typed_right.returncode)


@pytest.mark.parametrize(
    "case",
    [
        "gridecho 10 lines of 20 in 512-byte pieces",
        "gridecho 2 lines of 20 arriving slowly",
        "a line longer than a read",
        "two pieces",
        "gridecho 10 lines of 20 in 512-byte pieces 900 ms apart",
    ],
)
def test_paste_arriving_after_a_mistake_is_dropped(tmp_path, case):
    name, pieces, gap, question, retyped, right = cases.PASTES[case]
    if case == "a line longer than a read":
        # Linux cuts so long a line and keeps its rule for a cut; the console
        # hands the rest over, and the line goes whole.
        question = question.replace("what followed was dropped", "the whole line was dropped")
    out = tmp_path / "out.txt"
    argv = ["-c", ELSEWHERE["into a file"], "sh", *command(name), str(out)]

    def attempt():
        child = spawn(["/bin/sh", *argv])
        wait_for_the_console(child)
        missed = ran_late("the gap between pieces of the paste", sent_apart(child, pieces, gap), gap, cases.QUIET_TIME)
        if missed is not None:
            child.close(force=True)
            return None, missed
        child.expect_exact(question.strip().encode())
        child.send(retyped)
        child.expect(rb"status=(\d+)")
        return (out.read_bytes(), int(child.match.group(1))), None

    typed_right = run_piped(name, right)
    assert on_time(attempt) == (typed_right.stdout, typed_right.returncode)


@pytest.mark.parametrize(
    "name, typed, mistake, question, retyped, right",
    cases.WINDOWS_MISTAKES_AFTER_A_LINE.values(),
    ids=cases.WINDOWS_MISTAKES_AFTER_A_LINE.keys(),
)
def test_mistake_follows_the_echo_of_its_line_with_no_empty_line(tmp_path, name, typed, mistake, question, retyped, right):
    out = tmp_path / "out.txt"
    child = spawn(["/bin/sh", "-c", ELSEWHERE["into a file"], "sh", *command(name), str(out)])
    wait_for_the_console(child)
    child.send(typed)
    child.expect_exact(question.encode())
    lines = screen_lines(child.before + child.after)
    said = lines.index(mistake)
    # The echo's last row: the end of the line typed, wrapped at 80 columns.
    echoed = lines[said - 1]
    assert echoed and typed.split(b"\r")[-2].decode().endswith(echoed), f"before the mistake: {lines[said - 3 : said]}"
    assert lines[said + 1] == question
    child.send(retyped)
    child.expect(rb"status=(\d+)")
    typed_right = run_piped(name, right)
    assert (out.read_bytes(), int(child.match.group(1))) == (typed_right.stdout, typed_right.returncode)


@pytest.mark.parametrize(
    "line, screen", cases.WINDOWS_REFUSALS_AFTER_A_PROMPT.values(), ids=cases.WINDOWS_REFUSALS_AFTER_A_PROMPT.keys()
)
def test_refusal_after_a_prompt_starts_a_line_of_its_own(line, screen):
    # Through Wine's cmd, which gives the program the pipe and its console,
    # as on Windows.
    child = spawn([WINE, "cmd", "/c", line], cwd=PROGRAM_DIR)
    # The refusal's last word, drawn whole wherever the console wraps it.
    child.expect_exact(screen[-1].split()[-1].encode())
    drawn = child.before + child.after
    press_at_the_pause(child, b"k")
    child.expect(pexpect.EOF)
    assert screen_lines(drawn)[: len(screen)] == screen, drawn


def test_key_with_no_character_during_the_drop_is_no_word_dropped(tmp_path):
    """An arrow key pressed as the mistake shows goes with the drop, but
    types nothing: the question does not say that something went."""
    out = tmp_path / "out.txt"

    def attempt():
        child = spawn(["/bin/sh", "-c", ELSEWHERE["into a file"], "sh", *command("totalverdict"), str(out)])
        wait_for_the_console(child)
        typed = time.monotonic()
        child.send(b"x\r")
        child.expect_exact(b'found "x"')
        # Up, as an xterm sends it, within the quiet time after the Enter.
        child.send(b"\x1b[A")
        if time.monotonic() - typed > cases.QUIET_TIME - 0.2:
            child.close(force=True)
            return None, f"Up was sent {time.monotonic() - typed:.3f} s after the Enter, near the end of the quiet time"
        child.expect_exact(b"go on from the total:")
        drawn = child.before + child.after
        child.send(b"100\r")
        child.expect(rb"status=(\d+)")
        return (screen_lines(drawn)[-1], out.read_bytes(), int(child.match.group(1))), None

    typed_right = run_piped("totalverdict", b"100")
    question = "totalverdict: go on from the total:"
    assert on_time(attempt) == (question, typed_right.stdout, typed_right.returncode)
