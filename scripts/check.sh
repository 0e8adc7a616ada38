#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), then builds
# and tests the Linux programs, and the Windows ones cross-compiled: the
# 64-bit build run under Wine, the 32-bit one built and inspected.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(
    cmake g++ make python3-pytest python3-pexpect dpkg-dev lintian
    g++-mingw-w64-i686 g++-mingw-w64-x86-64 wine wine64
)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    as_root=()
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q "${missing[@]}"
fi

for preset in check windows-x64 windows-i686; do
    cmake --workflow --preset "$preset"
done
