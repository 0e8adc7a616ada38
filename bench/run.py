#!/usr/bin/env python3
"""Measures each program at its largest run beside its yardstick, the same
dialogue written plainly with scanf and printf: instructions counted by
callgrind (repeatable), wall time by hyperfine (noisy: read the ratio), and
peak resident memory. The bounds on instructions and memory are held by the
cost test (tests/cost.py), which measures them the same way (bench/measure.py);
this adds the times. Needs valgrind, hyperfine and a C compiler.

    bench/run.py [--runs N]
"""

import argparse
import json
import subprocess
import sys
import tempfile
from pathlib import Path

import measure

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "release"
BENCH_BUILD = ROOT / "build" / "bench"


def mean_seconds(command, stdin, runs):
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        # In a session of its own, as every measured run: with a terminal, the
        # closing pause would wait for a key on every run.
        subprocess.run(
            ["hyperfine", "--style", "none", "--shell", "sh", "--warmup", "5", "--runs", str(runs), "--export-json", report.name,
             f"{command} < {stdin} > /dev/null"],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
            start_new_session=True,
        )
        return json.load(open(report.name))["results"][0]["mean"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=200, help="hyperfine runs per command")
    runs = parser.parse_args().runs

    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    built = measure.build_yardsticks(BENCH_BUILD)
    rows = []
    with tempfile.TemporaryDirectory() as scratch:
        for name, text in measure.largest_inputs().items():
            stdin = Path(scratch) / f"{name}.in"
            stdin.write_text(text)
            ours, theirs = BUILD / name, built[f"yardstick_{name}"]
            if measure.output(ours, stdin) != measure.output(theirs, stdin):
                sys.exit(f"{name}: the output differs from the yardstick's")
            counts = [measure.instructions(c, stdin) for c in (ours, theirs)]
            times = [mean_seconds(c, stdin, runs) for c in (ours, theirs)]
            memory = [measure.peak_memory_kib(built["peak_memory"], c, stdin) for c in (ours, theirs)]
            rows.append(
                f"| {measure.LARGEST[name]} | {counts[0]:,} | {counts[1]:,} | {counts[0] / counts[1]:.2f} "
                f"| {times[0] * 1e3:.2f} | {times[1] * 1e3:.2f} | {times[0] / times[1]:.2f} "
                f"| {memory[0]:,} | {memory[1]:,} |"
            )
    print("| program | instructions | yardstick | ratio | ms | yardstick ms | time ratio | peak KiB | yardstick KiB |")
    print("|---|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    return 0


if __name__ == "__main__":
    sys.exit(main())
