#!/usr/bin/env bash
# Static analysis, clean or failing: clang-tidy with .clang-tidy over every
# source (the Windows one as the mingw-w64 compiler sees it) and cppcheck
# with the suppressions in .cppcheck-suppressions.
set -euo pipefail
cd "$(dirname "$0")/.."

cmake --preset release > /dev/null
cmake --preset windows-x64 > /dev/null
posix_sources=(console/reader.cpp console/writer.cpp console/mistake.cpp console/arguments.cpp console/input_posix.cpp console/pause_posix.cpp tallygrid/tallygrid.cpp gridecho/gridecho.cpp totalverdict/totalverdict.cpp)
clang-tidy --quiet -p build/release "${posix_sources[@]}"

# Host clang reads the sources with Windows code in them with the cross
# compiler's C++ and Windows headers, but its own compiler headers: GCC's use
# GCC's builtins.
windows_includes=()
while read -r dir; do
    windows_includes+=("--extra-arg=-isystem$dir")
done < <(x86_64-w64-mingw32-g++ -E -x c++ - -v < /dev/null 2>&1 | sed -n '/<...> search starts here/,/End of search/{s/^ //p}' | grep -E '/c\+\+|mingw32/include$')
clang-tidy --quiet -p build/windows-x64 --extra-arg=--target=x86_64-w64-mingw32 "${windows_includes[@]}" console/system_windows.cpp console/arguments.cpp

cppcheck --quiet --error-exitcode=1 --std=c++17 --language=c++ --enable=warning,style,performance,portability \
    --inline-suppr --suppressions-list=.cppcheck-suppressions -I console \
    console tallygrid gridecho totalverdict
echo "lint: clean"
