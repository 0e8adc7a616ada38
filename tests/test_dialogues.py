"""Each dialogue, byte for byte, with input from a pipe and no terminal; the
Windows programs' too, under Wine (tests/test_windows_dialogues.py)."""

import pytest

from cases import DIALOGUES
from conftest import as_written, run_piped


@pytest.mark.parametrize("name, stdin, expected", DIALOGUES.values(), ids=DIALOGUES.keys())
def test_dialogue_is_exact(name, stdin, expected):
    result = run_piped(name, stdin)
    assert result.stdout == as_written(expected)
    assert result.stderr == b""
    assert result.returncode == 0

