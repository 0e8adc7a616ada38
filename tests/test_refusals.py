"""What the programs refuse: the message on standard error, nothing more on
standard output than the dialogue had reached, and exit status 1. The
Windows programs refuse the same, under Wine
(tests/test_windows_dialogues.py)."""

import os
import resource
import signal
import subprocess

import pytest

from cases import DIALOGUES, ECHO_ASKED, REFUSALS, WINDOWS_REFUSALS
from conftest import PATIENCE, PROGRAMS, WINE, as_written, command, run_piped

REFUSED = {**REFUSALS, **WINDOWS_REFUSALS} if WINE else REFUSALS


@pytest.mark.parametrize("name, stdin, stdout, message", REFUSED.values(), ids=REFUSED.keys())
def test_refusal(name, stdin, stdout, message):
    result = run_piped(name, stdin)
    assert result.stderr == as_written(message.encode() + b"\n")
    assert result.stdout == as_written(stdout)
    assert result.returncode == 1


@pytest.mark.parametrize("name", PROGRAMS)
def test_output_that_cannot_be_written_is_an_error(name):
    with open("/dev/full", "wb") as full:
        result = run_piped(name, b"1 1 1", stdout=full)
    assert result.stderr == f"{name}: cannot write standard output: No space left on device\n".encode()
    assert result.returncode == 1


def test_refusal_whose_output_cannot_be_written_says_so_first(tmp_path):
    # The prompt goes out; the "*" written after the row count cannot, and
    # that is said before the refusal of the column count it goes with.
    prompt = b"Enter the order of matrix "
    out = tmp_path / "out"

    def file_that_takes_the_prompt_alone():
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(prompt), resource.RLIM_INFINITY))

    with open(out, "wb") as file:
        result = run_piped("tallygrid", b"2 x\n", stdout=file, preexec_fn=file_that_takes_the_prompt_alone)
    assert result.stderr == (
        b"tallygrid: cannot write standard output: File too large\n"
        b'tallygrid: expected an integer for the column count, found "x"\n'
    )
    assert result.returncode == 1
    assert out.read_bytes() == prompt


def test_output_left_at_a_return_from_main_is_sent_and_its_failure_is_an_error():
    # The key decoder's driver writes through the programs' writer and
    # returns from main with its output still buffered, with no pause.
    sent = run_piped("key_decoder_driver", b"41\n")
    assert (sent.stdout, sent.returncode) == (b"65 1\n", 0)
    with open("/dev/full", "wb") as full:
        failed = run_piped("key_decoder_driver", b"41\n", stdout=full)
    assert failed.stderr == b"key_decoder_driver: cannot write standard output: No space left on device\n"
    assert failed.returncode == 1


@pytest.mark.parametrize("case", ["tallygrid 2 x 3", "gridecho 2 lines of 3", "totalverdict 100"])
def test_last_write_cut_short_is_an_error(case, tmp_path):
    name, stdin, dialogue = DIALOGUES[case]
    out = tmp_path / "out"

    def file_one_byte_short():
        # Ignored, SIGXFSZ leaves the write to fail with EFBIG, as under a
        # shell that ignores it; at its default it would end the program.
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)
        resource.setrlimit(resource.RLIMIT_FSIZE, (len(dialogue) - 1, resource.RLIM_INFINITY))

    with open(out, "wb") as file:
        result = run_piped(name, stdin, stdout=file, preexec_fn=file_one_byte_short)
    assert result.stderr == f"{name}: cannot write standard output: File too large\n".encode()
    assert result.returncode == 1
    assert out.read_bytes() == dialogue[:-1]


def test_closed_standard_output_is_an_error():
    result = subprocess.run(
        command("totalverdict"),
        input=b"100",
        stderr=subprocess.PIPE,
        start_new_session=True,
        timeout=PATIENCE,
        preexec_fn=lambda: os.close(1),
    )
    assert result.stderr == b"totalverdict: cannot write standard output: Bad file descriptor\n"
    assert result.returncode == 1


@pytest.mark.parametrize(
    "stdin, message",
    [
        ("directory", b"gridecho: cannot read the column count: Is a directory\n"),
        ("closed", b"gridecho: cannot read the column count: Bad file descriptor\n"),
    ],
)
def test_input_that_cannot_be_read_is_an_error(stdin, message):
    kwargs = {"preexec_fn": lambda: os.close(0)} if stdin == "closed" else {"stdin": os.open("/", os.O_RDONLY)}
    result = subprocess.run(
        command("gridecho"), capture_output=True, start_new_session=True, timeout=PATIENCE, **kwargs
    )
    assert result.stderr == message
    assert result.stdout == ECHO_ASKED
    assert result.returncode == 1
