#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), then runs
# every check: static analysis; the Linux programs' tests in the release
# build (among them what the programs cost, counted by valgrind) and again
# under AddressSanitizer and UndefinedBehaviorSanitizer; the Windows
# programs cross-compiled and run under Wine, 64-bit and 32-bit (the 32-bit
# ones skipped, with the reason, on a machine that runs no 32-bit x86
# code); the Linux programs cross-compiled for arm64 and for big-endian
# s390x, their tests run under qemu-user and the arm64 and s390x packages
# checked; the macOS programs cross-compiled for arm64 and x86-64 with zig
# (from the npm registry), built but not run; the release files built twice
# and compared bit for bit; and a short fuzzing campaign.
#
#     scripts/check.sh [fuzzing seconds per program]      (default 60)
set -euo pipefail
cd "$(dirname "$0")/.."
fuzz_seconds=${1:-60}

packages=(
    cmake g++ make python3-pytest python3-pexpect dash dpkg-dev file lintian
    clang clang-tidy cppcheck afl++
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64 wine32:i386
    g++-aarch64-linux-gnu libc6-arm64-cross g++-s390x-linux-gnu libc6-s390x-cross qemu-user
    diffoscope-minimal valgrind strace
)
# npm, which installs zig below, mostly comes with Node.js; where it is
# missing, Debian's.
command -v npm > /dev/null || packages+=(npm)
as_root=()
((EUID == 0)) || as_root=(sudo)
# 32-bit Wine, for the 32-bit Windows programs, comes from Debian's i386
# architecture.
if ! dpkg --print-foreign-architectures | grep -qx i386; then
    "${as_root[@]}" dpkg --add-architecture i386
fi
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
fi
# zig, whose C++ compiler builds the macOS programs, at the version
# tools/zig/package-lock.json pins, into tools/zig/node_modules.
(cd tools/zig && npm ci)

scripts/lint.sh
for preset in check asan windows-x64 windows-i686 linux-aarch64 linux-s390x macos-arm64 macos-x64; do
    cmake --workflow --preset "$preset"
done
scripts/check-reproducible.sh
fuzz/run.sh "$fuzz_seconds"

# Tests that this machine cannot run, or that ran late on it, are reported
# as skipped, each build's reasons in its skipped.txt and skipped/; said
# last, where they are read.
for note in build/*/skipped.txt build/*/skipped/*.txt; do
    if [[ -f $note ]]; then
        build=${note#build/}
        while IFS= read -r line; do
            printf '%s: %s\n' "${build%%/*}" "$line"
        done < "$note"
    fi
done
