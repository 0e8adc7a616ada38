#!/usr/bin/env bash
# Makes every release file from the source checked out: the Debian package
# for amd64, arm64 and s390x, the Windows .zip for x86-64 and i686, and
# SHA256SUMS beside them, all in one folder, which it names at the end.
#
#     scripts/release.sh [folder]      (default build/release-files)
#
# The same commit gives the same bytes, whoever builds it, wherever, whenever:
# time stamps are the last commit's, the folder built in leaves no trace, and
# the builder's umask and locale do not count. scripts/check-reproducible.sh
# checks it.
set -euo pipefail
shopt -s nullglob
here=$(dirname "$0")
out=$(realpath -m -- "${1:-$here/../build/release-files}")
cd "$here/.."

if [[ -n $(git status --porcelain --untracked-files=no) ]]; then
    echo "release: the files hold changes not committed, which no clone gives again" >&2
fi
# Every time stamp in the packages: the last commit's, unless given.
SOURCE_DATE_EPOCH=${SOURCE_DATE_EPOCH:-$(git log -1 --format=%ct)}
export SOURCE_DATE_EPOCH
# cpack takes the modes of the files it makes itself (those in the .deb's ar
# archive, its folders) from the umask; Debian's package builds use 022 too.
umask 022
# Sorting, here and in the tools, by bytes rather than by a language's rules.
export LC_ALL=C
# The project's flags only: a builder's own would change the programs.
unset CXXFLAGS CPPFLAGS LDFLAGS

presets=(release linux-aarch64 linux-s390x windows-x64 windows-i686)
work=build/release-work
rm -rf "$work"
mkdir -p "$out"
files=()
for preset in "${presets[@]}"; do
    build=$work/$preset
    # Without the tests, which the release files do not hold.
    cmake --preset "$preset" -B "$build" -DBUILD_TESTING=OFF > /dev/null
    cmake --build "$build" > /dev/null
    (cd "$build" && cpack > /dev/null)
    made=("$build"/*.deb "$build"/*.zip)
    if ((${#made[@]} != 1)); then
        echo "release: $preset made ${#made[@]} packages rather than one: ${made[*]}" >&2
        exit 1
    fi
    cp "${made[0]}" "$out/"
    files+=("${made[0]##*/}")
done
(cd "$out" && sha256sum "${files[@]}" > SHA256SUMS)
rm -rf "$work"
echo "release files in $(cd "$out" && pwd):"
(cd "$out" && ls -l "${files[@]}" SHA256SUMS)
