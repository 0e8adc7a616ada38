#!/usr/bin/env python3
"""Measures each program at its largest run beside its yardstick, the same
dialogue written plainly with scanf and printf: instructions counted by
callgrind (repeatable), wall time by hyperfine (noisy: read the ratio), and
peak resident memory. Needs valgrind, hyperfine and a C compiler.

    bench/run.py [--runs N]
"""

import argparse
import json
import os
import random
import re
import subprocess
import sys
import tempfile
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
BUILD = ROOT / "build" / "release"
BENCH_BUILD = ROOT / "build" / "bench"

# Most instructions a program may spend, as a share of its yardstick's.
TARGETS = {"tallygrid": 0.40, "gridecho": 0.40, "totalverdict": 1.0}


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


def build():
    subprocess.run(["cmake", "--workflow", "--preset", "release"], cwd=ROOT, check=True, stdout=subprocess.DEVNULL)
    BENCH_BUILD.mkdir(parents=True, exist_ok=True)
    for name in TARGETS:
        source = ROOT / "bench" / f"yardstick_{name}.c"
        subprocess.run(["cc", "-O2", "-w", "-o", BENCH_BUILD / f"yardstick_{name}", source], check=True)
    launcher = ROOT / "bench" / "peak_memory.c"
    subprocess.run(["cc", "-O2", "-static", "-o", BENCH_BUILD / "peak_memory", launcher], check=True)


def instructions(command, stdin):
    with open(stdin, "rb") as given:
        result = subprocess.run(
            ["valgrind", "--tool=callgrind", "--callgrind-out-file=/dev/null", command],
            stdin=given,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.PIPE,
            check=True,
        )
    return int(re.search(rb"Collected : (\d+)", result.stderr).group(1))


def peak_memory_kib(command, stdin, runs=5):
    peaks = []
    for _ in range(runs):
        with open(stdin, "rb") as given:
            result = subprocess.run(
                [BENCH_BUILD / "peak_memory", command], stdin=given, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, check=True
            )
        peaks.append(int(result.stderr))
    return sorted(peaks)[runs // 2]


def mean_seconds(command, stdin, runs):
    with tempfile.NamedTemporaryFile(suffix=".json") as report:
        subprocess.run(
            ["hyperfine", "--style", "none", "--shell", "sh", "--warmup", "5", "--runs", str(runs), "--export-json", report.name,
             f"{command} < {stdin} > /dev/null"],
            check=True,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        return json.load(open(report.name))["results"][0]["mean"]


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--runs", type=int, default=200, help="hyperfine runs per command")
    runs = parser.parse_args().runs

    build()
    rows = []
    met = True
    with tempfile.TemporaryDirectory() as scratch:
        for name, text in largest_inputs().items():
            stdin = Path(scratch) / f"{name}.in"
            stdin.write_text(text)
            ours, theirs = str(BUILD / name), str(BENCH_BUILD / f"yardstick_{name}")
            outputs = [subprocess.run([c], stdin=open(stdin, "rb"), capture_output=True).stdout for c in (ours, theirs)]
            if outputs[0] != outputs[1]:
                sys.exit(f"{name}: the output differs from the yardstick's")
            counts = [instructions(c, stdin) for c in (ours, theirs)]
            times = [mean_seconds(c, stdin, runs) for c in (ours, theirs)]
            memory = [peak_memory_kib(c, stdin) for c in (ours, theirs)]
            ratio = counts[0] / counts[1]
            ok = ratio <= TARGETS[name] and memory[0] <= memory[1]
            met = met and ok
            rows.append(
                f"| {name} | {counts[0]:,} | {counts[1]:,} | {ratio:.3f} (target {TARGETS[name]:.2f}) "
                f"| {times[0] * 1e3:.2f} | {times[1] * 1e3:.2f} | {times[0] / times[1]:.2f} "
                f"| {memory[0]:,} | {memory[1]:,} | {'met' if ok else 'MISSED'} |"
            )
    print("| program | instructions | yardstick | ratio | ms | yardstick ms | time ratio | peak KiB | yardstick KiB | targets |")
    print("|---|---|---|---|---|---|---|---|---|---|")
    print("\n".join(rows))
    return 0 if met else 1


if __name__ == "__main__":
    # With a terminal, the closing pause would wait for a key on every run:
    # measure from a session of our own, which has none.
    if os.environ.get("BENCH_DETACHED") != "1":
        os.environ["BENCH_DETACHED"] = "1"
        os.execvp("setsid", ["setsid", "--wait", sys.executable, *sys.argv])
    sys.exit(main())
