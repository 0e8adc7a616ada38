#!/usr/bin/env bash
# Fuzzes each program's standard input with AFL++, instrumented and with
# AddressSanitizer and UndefinedBehaviorSanitizer on, starting from the seeds
# in fuzz/corpus/. Fails when any crash or hang is found; each one found
# belongs in tests/fixtures/<program>/ once mended.
#
#     fuzz/run.sh [seconds per program]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build=build/fuzz

export AFL_USE_ASAN=1 AFL_USE_UBSAN=1 AFL_QUIET=1
cmake -S . -B "$build" -DCMAKE_CXX_COMPILER=afl-clang-fast++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
    -DBUILD_TESTING=OFF -DCMAKE_COMPILE_WARNING_AS_ERROR=ON > /dev/null
cmake --build "$build" --target tallygrid gridecho totalverdict > /dev/null

# Nothing here is worth a core file or CPU-frequency tuning; what matters is
# that a run in CI needs no change to the machine.
export AFL_SKIP_CPUFREQ=1 AFL_I_DONT_CARE_ABOUT_MISSING_CRASHES=1 AFL_NO_UI=1 AFL_NO_AFFINITY=1
export ASAN_OPTIONS=abort_on_error=1:symbolize=0:detect_leaks=0 UBSAN_OPTIONS=halt_on_error=1:abort_on_error=1
found=0
for program in tallygrid gridecho totalverdict; do
    out=$build/findings/$program
    rm -rf "$out" && mkdir -p "$build/findings"
    # A session of its own: with no terminal the closing pause never waits.
    setsid --wait afl-fuzz -i "fuzz/corpus/$program" -o "$out" -V "$seconds" -m none -t 1000 \
        -- "$build/$program" > "$build/$program.log" 2>&1 || { cat "$build/$program.log"; exit 1; }
    stats=$out/default/fuzzer_stats
    execs=$(awk '$1 == "execs_done" {print $3}' "$stats")
    paths=$(awk '$1 == "corpus_count" {print $3}' "$stats")
    crashes=$(find "$out/default/crashes" "$out/default/hangs" -type f -name 'id:*' | wc -l)
    echo "$program: $execs runs in ${seconds}s, $paths inputs in the corpus, $crashes crashes or hangs"
    if ((crashes)); then
        find "$out/default/crashes" "$out/default/hangs" -type f -name 'id:*'
        found=1
    fi
done
exit "$found"
