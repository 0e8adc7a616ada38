#!/usr/bin/env bash
# Static analysis, clean or failing: clang-tidy with .clang-tidy over every
# source (the Windows ones as the mingw-w64 compiler sees them) and cppcheck
# with the suppressions in .cppcheck-suppressions.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release > /dev/null
cmake --preset windows-x64 > /dev/null

# The sources a build compiles, as its compile_commands.json names them, so
# that a source added to CMakeLists.txt is linted once it is built. The
# tests' drivers are left out: they are test code.
sources_of() {
    python3 -c '
import json, os, sys
for entry in json.load(open(sys.argv[1])):
    source = os.path.relpath(os.path.join(entry["directory"], entry["file"]))
    if not source.startswith("tests" + os.sep):
        print(source)
' "$1/compile_commands.json"
}
# Each list is read whole before use, so that a build without one stops the
# script rather than leaving a list empty.
listed=$(sources_of build/release)
mapfile -t posix_sources <<< "$listed"
listed=$(sources_of build/windows-x64)
mapfile -t windows_sources <<< "$listed"
clang-tidy --quiet -p build/release "${posix_sources[@]}"

# Host clang reads the sources with Windows code in them with the cross
# compiler's C++ and Windows headers, but its own compiler headers: GCC's use
# GCC's builtins.
windows_includes=()
while read -r dir; do
    windows_includes+=("--extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++ -E -x c++ - -v < /dev/null 2>&1 | sed -n '/<...> search starts here/,/End of search/{s/^ //p}' | grep -E '/c\+\+|mingw32/include$')
clang-tidy --quiet -p build/windows-x64 --extra-arg=--target=x86_64-w64-mingw32 "${windows_includes[@]}" "${windows_sources[@]}"

mapfile -t all_sources < <(printf '%s\n' "${posix_sources[@]}" "${windows_sources[@]}" | sort -u)
cppcheck --quiet --error-exitcode=1 --std=c++17 --language=c++ --enable=warning,style,performance,portability \
    --inline-suppr --suppressions-list=.cppcheck-suppressions -I console \
    "${all_sources[@]}"
echo "lint: clean"
