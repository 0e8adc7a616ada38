"""The command line: --help, -h and --version answered in place of the
dialogue, and any other argument named on standard error before the dialogue
runs as without it."""

import pytest

from cases import ARGUMENTS, DIALOGUES, HELP, HELP_ENDS, VERSION, ignoring
from conftest import PROGRAM_DIR, PROGRAMS, ROOT, assert_answered, command, finish, run_piped, spawn, wait_for_pause


# A dialogue each program holds, to hold again with arguments.
PLAIN = {
    "tallygrid": DIALOGUES["tallygrid 2 x 3"],
    "gridecho": DIALOGUES["gridecho 2 lines of 3"],
    "totalverdict": DIALOGUES["totalverdict 100"],
}


@pytest.mark.parametrize("args, answer", ARGUMENTS.values(), ids=ARGUMENTS.keys())
@pytest.mark.parametrize("name", PROGRAMS)
def test_arguments(name, args, answer):
    _, stdin, dialogue = PLAIN[name]
    result = run_piped(name, stdin, args=args)
    if answer in (HELP, VERSION):
        assert_answered(name, answer, result.stdout, HELP_ENDS["posix"])
        assert (result.stderr, result.returncode) == (b"", 0)
        # The manual page is where the answer to --help says, before installing.
        assert (PROGRAM_DIR / "man" / f"{name}.1").is_file()
    else:
        # Ignored: the same dialogue, status and all, after one line that says so.
        assert result.stderr.decode() == ignoring(name, answer)
        assert (result.stdout, result.returncode) == (dialogue, 0)


def synopsis(page):
    """The forms of the command a manual page's SYNOPSIS gives, as the
    reader sees them: each a line, the program's name in bold."""
    section = page.split("\n.SH SYNOPSIS\n")[1].split("\n.SH ")[0]
    forms = section.split("\n.br\n")
    return [" ".join(line.removeprefix(".B ") for line in form.splitlines()).replace("\\-", "-") for form in forms]


@pytest.mark.parametrize("name", PROGRAMS)
def test_usage_line_is_the_same_in_help_readme_and_manual(name):
    first = run_piped(name, args=["--help"]).stdout.decode().splitlines()[0]
    assert first.startswith("Usage: ")
    usage = first.removeprefix("Usage: ")
    assert f"\n    {usage}\n" in (ROOT / "README.md").read_text()
    assert synopsis((PROGRAM_DIR / "man" / f"{name}.1").read_text()) == [name, usage]


def test_ignored_arguments_leave_a_refusal_as_it_is():
    result = run_piped("gridecho", b"2 x", args=["2", "x"])
    assert result.stderr.decode() == ignoring("gridecho", '"2", "x"') + 'gridecho: expected an integer for the row count, found "x"\n'
    assert (result.stdout, result.returncode) == (b"Enter the no. of column\nEnter the no. of rows\n", 1)


@pytest.mark.parametrize("option", ["--help", "--version"])
def test_answer_that_cannot_be_written_is_an_error(option):
    with open("/dev/full", "wb") as full:
        result = run_piped("tallygrid", args=[option], stdout=full)
    assert (result.stderr, result.returncode) == (b"tallygrid: cannot write standard output: No space left on device\n", 1)


def test_ignored_arguments_are_said_before_the_first_prompt():
    child = spawn([*command("gridecho"), "3", "3"])
    notice = ignoring("gridecho", '"3", "3"').replace("\n", "\r\n")
    child.expect_exact(notice.encode() + b"Enter the no. of column\r\n")
    assert child.before == b""
    child.send(b"1\r1\r7\r")
    child.expect_exact(b"7\t\r\n")
    wait_for_pause(child)
    child.send(b"a")
    assert finish(child) == (ord("a"), None)
