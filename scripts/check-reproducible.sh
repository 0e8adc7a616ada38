#!/usr/bin/env bash
# Checks that the release files rebuild bit for bit: makes them twice with
# scripts/release.sh, each time from a clone of the last commit of its own, in
# folders of other names and depths, at other times, with another umask,
# time zone and locale, and, where this user may switch, as another user;
# then compares the two. On a difference it names the
# file and shows where it differs with diffoscope. What is not committed is
# not in the clones, and so not checked.
set -euo pipefail
shopt -s nullglob
cd "$(dirname "$0")/.."
commit=$(git rev-parse HEAD)
work=$(mktemp -d "${TMPDIR:-/tmp}/reproducible.XXXXXX")
trap 'rm -rf "$work"' EXIT

# As root (in CI), the second build runs as nobody.
other_user=
if ((EUID == 0)) && id nobody > /dev/null 2>&1 && command -v runuser > /dev/null; then
    other_user=nobody
    chmod 755 "$work"
fi

# release_from CLONE UMASK TZ LOCALE [USER]: the release files of a fresh
# clone in $work/CLONE, made under that umask, time zone and locale, and by
# that user, into $work/CLONE.files.
release_from() {
    local clone=$work/$1 as=()
    # Checked out under the umask too, so that the sources' own modes vary.
    (
        umask "$2"
        git clone --quiet --no-checkout "$PWD" "$clone"
        git -C "$clone" checkout --quiet --detach "$commit"
    )
    if [[ -n ${5-} ]]; then
        chown -R "$5:" "$work/${1%%/*}"
        as=(runuser -u "$5" --)
    fi
    (umask "$2" && TZ=$3 LC_ALL=$4 "${as[@]}" "$clone/scripts/release.sh" "$clone.files" > /dev/null)
}
release_from first 022 UTC C.UTF-8
# Time stamps of the second build's making are at least a second later.
sleep 1
release_from "second/a longer way to the clone" 077 Pacific/Kiritimati POSIX "$other_user"

first=$work/first.files
second="$work/second/a longer way to the clone.files"
names=()
for file in "$first"/* "$second"/*; do
    name=${file##*/}
    [[ " ${names[*]-} " == *" $name "* ]] || names+=("$name")
done
status=0
for name in "${names[@]}"; do
    if [[ ! -e $first/$name || ! -e $second/$name ]]; then
        echo "reproducible: $name is made by one build of $commit only" >&2
        status=1
    elif ! cmp -s "$first/$name" "$second/$name"; then
        echo "reproducible: $name differs between two builds of $commit:" >&2
        diffoscope "$first/$name" "$second/$name" >&2 || true
        status=1
    fi
done
((status != 0)) || echo "reproducible: ${#names[@]} release files bit-identical from two builds (${names[*]})"
exit "$status"
