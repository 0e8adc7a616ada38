"""Mistakes typed at a terminal are said and asked for again; from a pipe
they are refused. Standard output holds the dialogue as if typed right."""

import pytest

from cases import MESSAGE_LINES, MISTAKES
from conftest import finish, run_piped, spawn_program, spawn_shell, wait_for_pause


@pytest.mark.parametrize("name, turns, right", MISTAKES.values(), ids=MISTAKES.keys())
def test_mistake_at_a_terminal_is_asked_again(name, turns, right, tmp_path):
    out = tmp_path / "out"
    # Output into a file: the dialogue is compared byte for byte, and with
    # nothing to keep in view the program does not pause.
    child = spawn_shell(f'{name} > "$OUT"; echo "status=$?"', OUT=str(out))
    for typed, shown in turns:
        child.send(typed)
        if shown is not None:
            child.expect_exact(shown.encode())
    child.expect(rb"status=(\d+)\r\n")
    if turns[-1][1] is None:
        # Typed right at last, nothing more is said.
        assert f"{name}:".encode() not in child.before
    status = int(child.match.group(1))
    finish(child)
    typed_right = run_piped(name, right)
    assert (out.read_bytes(), status) == (typed_right.stdout, typed_right.returncode)


@pytest.mark.parametrize("name, turns, right", MISTAKES.values(), ids=MISTAKES.keys())
def test_mistake_from_a_pipe_is_refused(name, turns, right):
    result = run_piped(name, b"".join(typed for typed, _ in turns))
    first_mistake = turns[0][1].split("\r\n")[0]
    assert result.stderr.decode() == first_mistake + "\n"
    assert result.returncode == 1


def test_mistake_is_refused_when_the_question_could_not_be_seen():
    # Standard error goes elsewhere: asking again would wait without a word.
    child = spawn_shell('totalverdict 2>/dev/null; echo "status=$?"')
    child.send(b"x\r")
    wait_for_pause(child)
    child.send(b"k")
    child.expect_exact(b"status=1\r\n")
    finish(child)


@pytest.mark.parametrize("name, turns, screen", MESSAGE_LINES.values(), ids=MESSAGE_LINES.keys())
def test_message_starts_a_line_of_its_own(name, turns, screen):
    child = spawn_program(name)
    for prompt, typed in turns:
        child.expect_exact(prompt.encode())
        child.send(typed)
    wait_for_pause(child)
    child.send(b"k")
    assert finish(child) == (1, None)
    assert screen.encode() in child.logfile_read.shown
