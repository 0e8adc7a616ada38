"""How the programs' cost is measured, shared by the cost test
(tests/cost.py) and bench/run.py: each program's largest run, the C
yardsticks it is held against, and the instructions, peak memory and shared
libraries of a program.

Every command runs in a session of its own, which has no controlling
terminal: with one, the programs' closing pause would wait for a key."""

import random
import re
import subprocess
from pathlib import Path

BENCH = Path(__file__).resolve().parent
PROGRAMS = ("tallygrid", "gridecho", "totalverdict")
# What each program's largest run is, as the tables name it.
LARGEST = {"tallygrid": "tallygrid 49 x 49", "gridecho": "gridecho 100 x 100", "totalverdict": "totalverdict"}


def largest_inputs():
    rng = random.Random(7)
    # Small enough that the yardstick's 32-bit sums cannot overflow, so both
    # outputs can be compared.
    tally = [rng.randint(-40_000_000, 40_000_000) for _ in range(49 * 49)]
    echo = [rng.randint(-(2**31), 2**31 - 1) for _ in range(100 * 100)]
    return {
        "tallygrid": "49 49\n" + "\n".join(" ".join(map(str, tally[r * 49 : r * 49 + 49])) for r in range(49)) + "\n",
        "gridecho": "100\n100\n" + "\n".join(" ".join(map(str, echo[r * 100 : r * 100 + 100])) for r in range(100)) + "\n",
        "totalverdict": "100\n",
    }


def build_yardsticks(folder):
    """Compiles every bench/yardstick_*.c, and the peak_memory launcher, into
    `folder`; returns their paths by name ("yardstick_tallygrid", ...,
    "peak_memory"). Always with `cc -O2`, whatever the build type of the
    programs: the bounds were set against yardsticks built so, and the
    instructions of one C loop shift by a sixth between -O2 and -O3."""
    folder = Path(folder)
    folder.mkdir(parents=True, exist_ok=True)
    built = {}
    for source in sorted(BENCH.glob("yardstick_*.c")):
        built[source.stem] = folder / source.stem
        # Written plainly, unchecked results and all: their warnings are not
        # the project's.
        subprocess.run(["cc", "-O2", "-w", "-o", built[source.stem], source], check=True)
    built["peak_memory"] = folder / "peak_memory"
    subprocess.run(["cc", "-O2", "-static", "-o", built["peak_memory"], BENCH / "peak_memory.c"], check=True)
    return built


def detached(command, stdin):
    """Runs `command` on the file `stdin` with no controlling terminal, and
    returns what it wrote; a failure raises."""
    with open(stdin, "rb") as given:
        return subprocess.run([str(word) for word in command], stdin=given, capture_output=True, check=True,
                              start_new_session=True)


def output(program, stdin):
    return detached([program], stdin).stdout


def instructions(program, stdin):
    """What callgrind counts: the same on every run, however busy the machine."""
    result = detached(["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", program], stdin)
    return int(re.search(rb"Collected : (\d+)", result.stderr).group(1))


def peak_memory_kib(launcher, program, stdin, runs=5):
    """The median of a few runs' resident peak (ru_maxrss), in KiB."""
    peaks = sorted(int(detached([launcher, program], stdin).stderr) for _ in range(runs))
    return peaks[runs // 2]


def needed_libraries(program, readelf="readelf"):
    """The shared libraries the program's dynamic section asks for."""
    section = subprocess.run([readelf, "-d", program], capture_output=True, check=True, text=True).stdout
    return re.findall(r"\(NEEDED\)\s+Shared library: \[(.+?)\]", section)
