#!/usr/bin/env bash
# Installs what the build and the tests need (Debian packages), then builds
# the release preset and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(cmake g++ make python3-pytest python3-pexpect)
missing=()
for package in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "ok installed" || missing+=("$package")
done
if ((${#missing[@]})); then
    as_root=()
    ((EUID == 0)) || as_root=(sudo)
    "${as_root[@]}" apt-get update -q
    DEBIAN_FRONTEND=noninteractive "${as_root[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

cmake --workflow --preset check
