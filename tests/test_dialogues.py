"""Each dialogue, byte for byte, with input from a pipe and no terminal."""

import pytest

from cases import DIALOGUES
from conftest import PROGRAMS, run_piped


@pytest.mark.parametrize("name, stdin, expected", DIALOGUES.values(), ids=DIALOGUES.keys())
def test_dialogue_is_exact(name, stdin, expected):
    result = run_piped(name, stdin)
    assert result.stdout == expected
    assert result.stderr == b""
    assert result.returncode == 0


@pytest.mark.parametrize("name", PROGRAMS)
def test_arguments_and_environment_change_nothing(name):
    stdin = b"1 1 42" if name != "totalverdict" else b"100"
    plain = run_piped(name, stdin)
    odd = run_piped(name, stdin, args=["--help", "-x", "/etc/passwd"], env={"LANG": "de_DE.UTF-8", "TERM": "dumb"})
    assert (odd.stdout, odd.stderr, odd.returncode) == (plain.stdout, plain.stderr, plain.returncode)
