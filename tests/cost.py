"""The cost test: the programs cost what a C program costs.

    cost.py PROGRAM_DIR NOTE

Fails, printing the figures, the bound and the program, when
- a program needs a shared library other than the C library;
- a program's largest run costs more instructions, as callgrind counts
  them, than its bound against a C yardstick built in the same run
  (bench/yardstick_*.c): the same dialogue with stdio, or, for tallygrid,
  bare (one read(2), one write(2), nothing checked);
- its resident peak is more than MEMORY_MARGIN_KIB above the stdio
  yardstick's.
Without valgrind the libraries are still checked and the rest is skipped
(exit status SKIPPED), the reason written to NOTE too, as CTest shows no
output of a skipped test. READELF names the readelf to use."""

import os
import shutil
import sys
import tempfile
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "bench"))
import measure

SKIPPED = 77  # the SKIP_RETURN_CODE that tests/CMakeLists.txt gives CTest

# The most instructions a program may spend, as a share of a yardstick's.
STDIO_SHARE = {"tallygrid": 0.40, "gridecho": 0.40, "totalverdict": 1.05}
BARE_SHARE = {"tallygrid": 1.15}
MEMORY_MARGIN_KIB = 256
C_LIBRARY = "libc.so.6"


def library_failures(program_dir, readelf):
    failures = []
    for name in measure.PROGRAMS:
        others = [lib for lib in measure.needed_libraries(program_dir / name, readelf) if lib != C_LIBRARY]
        if others:
            failures.append(f"{name} needs {', '.join(others)} beside {C_LIBRARY}; the bound is {C_LIBRARY} alone")
    return failures


def cost_failures(program_dir, scratch):
    """Measures every program beside its yardsticks; prints the figures and
    returns what is over its bound."""
    built = measure.build_yardsticks(scratch)
    failures = []
    counts = ["| program | instructions | yardstick | yardstick's instructions | ratio | bound |", "|---|---|---|---|---|---|"]
    memory = ["| program | peak KiB | stdio yardstick's | bound |", "|---|---|---|---|"]
    for name, text in measure.largest_inputs().items():
        label, program = measure.LARGEST[name], program_dir / name
        stdin = scratch / f"{name}.in"
        stdin.write_text(text)
        stdio = built[f"yardstick_{name}"]
        yardsticks = [("stdio", stdio, STDIO_SHARE[name])]
        if name in BARE_SHARE:
            yardsticks.append(("bare C", built[f"yardstick_{name}_bare"], BARE_SHARE[name]))
        # Counts compare like with like only where both held the same dialogue.
        dialogue = measure.output(program, stdin)
        ours = measure.instructions(program, stdin)
        for kind, yardstick, bound in yardsticks:
            if measure.output(yardstick, stdin) != dialogue:
                failures.append(f"{label}: its output differs from the {kind} yardstick's, so their costs do not compare")
                continue
            theirs = measure.instructions(yardstick, stdin)
            ratio = ours / theirs
            counts.append(f"| {label} | {ours:,} | {kind} | {theirs:,} | {ratio:.2f} | {bound:.2f} |")
            if ratio > bound:
                failures.append(f"{label}: {ours:,} instructions, {ratio:.2f}x the {kind} yardstick's {theirs:,}; "
                                f"the bound is {bound:.2f}x")
        launcher = built["peak_memory"]
        peak, stdio_peak = measure.peak_memory_kib(launcher, program, stdin), measure.peak_memory_kib(launcher, stdio, stdin)
        memory.append(f"| {label} | {peak:,} | {stdio_peak:,} | {stdio_peak + MEMORY_MARGIN_KIB:,} |")
        if peak > stdio_peak + MEMORY_MARGIN_KIB:
            failures.append(f"{label}: a resident peak of {peak:,} KiB, the stdio yardstick's {stdio_peak:,} KiB "
                            f"+ {peak - stdio_peak:,}; the bound is + {MEMORY_MARGIN_KIB} KiB")
    print("\n".join(counts), "", "\n".join(memory), sep="\n")
    return failures


def main(program_dir, note):
    note.unlink(missing_ok=True)
    failures = library_failures(program_dir, os.environ.get("READELF", "readelf"))
    if shutil.which("valgrind") is None:
        for failure in failures:
            print(f"cost: {failure}")
        if failures:
            return 1
        reason = ("skipped the cost test's instruction counts and peak memory: valgrind is not installed "
                  "(Debian package valgrind, which scripts/check.sh installs); the shared libraries were checked")
        note.write_text(reason + "\n")
        print(reason)
        return SKIPPED
    with tempfile.TemporaryDirectory() as scratch:
        failures += cost_failures(program_dir, Path(scratch))
    for failure in failures:
        print(f"cost: {failure}")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main(Path(sys.argv[1]), Path(sys.argv[2])))
